/*
 * Asks Windows for folders, process names and the version, and answers failure with empty results.
 * Toolhelp and the process-status functions are bound by name at run time: Toolhelp once, inside
 * ListProcessNames, and PSAPI through one shared table built on first use. A missing export leaves
 * a null pointer, and the callers then return empty lists. Folder paths come from the wide
 * functions and reach TPath as UTF-8. WinVersionCode maps the raw version fields to the small code
 * that GetWinVersionNumber returns.
 */
#include "okna.h"

#include <windows.h>
// windows.h first: these need its types.
#include <psapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <iterator>

#include "ansistr.h"
#include "codepage.h"
#include "handleowners.h"
#include "stringrules.h"
#include "sysfiles.h"

namespace kestrelle {

namespace {

// The file-name part of an executable path: what follows the last backslash or colon.
std::string FileNamePart(const char* path) {
  // The text rule, not the TPath one: a const char* does not convert to TPath.
  return ExtractFileName(path);
}

// A missing export gives a null pointer, which the API tables keep as their mark for "not
// available".
template <class F>
F Bind(HMODULE module, const char* name) {
  // Through void*: the exports' real types are not FARPROC's.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Toolhelp is looked up by name so that a kernel32 without it leaves the list empty. The ANSI
// entry type is named explicitly: the build defines UNICODE, which maps the plain names to W.
struct ToolhelpApi {
  using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, tagPROCESSENTRY32*);
  // All three must be bound before ListProcessNames walks a snapshot.
  SnapshotFn snapshot = nullptr;
  WalkFn first = nullptr;
  WalkFn next = nullptr;

  ToolhelpApi() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Without a loaded kernel32 all three pointers stay null.
    if (kernel == nullptr) return;
    snapshot = Bind<SnapshotFn>(kernel, "CreateToolhelp32Snapshot");
    first = Bind<WalkFn>(kernel, "Process32First");
    next = Bind<WalkFn>(kernel, "Process32Next");
  }
};

// Loaded on first use and kept for the rest of the run.
struct PsapiApi {
  using EnumFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
  using BaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
  EnumFn enumProcesses = nullptr;
  BaseNameFn baseName = nullptr;

  PsapiApi() {
    // The module is never freed, so the bound pointers stay valid for the rest of the run.
    HMODULE psapi = LoadLibraryA("PSAPI.dll");
    if (psapi == nullptr) return;
    enumProcesses = Bind<EnumFn>(psapi, "EnumProcesses");
    baseName = Bind<BaseNameFn>(psapi, "GetModuleBaseNameA");
  }
};

// Function-local static, so it is built once on the first call and shared by GetProcessBaseName
// and ListProcessNamesPsapi.
const PsapiApi& Psapi() {
  static const PsapiApi api;
  return api;
}

// Maps the program's folder numbers to CSIDL values by index. The entries -1 at 0 and 15 are
// numbers that GetSpecialFolder handles itself, and any number past the table also gives -1. For
// example, 11 gives CSIDL_APPDATA and 22 gives -1.
int ShellFolderId(uint8_t number) {
  static const int ids[] = {-1,
                            CSIDL_DESKTOP,
                            CSIDL_PERSONAL,
                            CSIDL_FAVORITES,
                            CSIDL_FONTS,
                            CSIDL_NETHOOD,
                            CSIDL_PROGRAMS,
                            CSIDL_STARTUP,
                            CSIDL_RECENT,
                            CSIDL_SENDTO,
                            CSIDL_STARTMENU,
                            CSIDL_APPDATA,
                            CSIDL_COOKIES,
                            CSIDL_INTERNET_CACHE,
                            CSIDL_HISTORY,
                            -1,
                            CSIDL_TEMPLATES,
                            CSIDL_COMMON_DESKTOPDIRECTORY,
                            CSIDL_COMMON_FAVORITES,
                            CSIDL_COMMON_STARTMENU,
                            CSIDL_COMMON_PROGRAMS,
                            CSIDL_COMMON_STARTUP};
  return number < std::size(ids) ? ids[number] : -1;
}

std::wstring TempDirWide() {
  wchar_t buffer[261] = {};
  DWORD n = GetTempPathW(261, buffer);
  // n counts characters without the terminator. 0 means failure, and 261 or more is the size the
  // path would need, so both cases give an empty text.
  if (n == 0 || n >= 261) return {};
  return std::wstring(buffer, n);
}

std::wstring WindowsDirWide() {
  wchar_t buffer[255] = {};
  UINT n = GetWindowsDirectoryW(buffer, 255);
  // As for the temporary folder: 255 or more means the buffer was too small.
  if (n == 0 || n >= 255) return {};
  return std::wstring(buffer, n);
}

}  // namespace

TPath GetTempDir() {
  return TPath::FromWide(TempDirWide());
}

TPath GetWindowsDir() {
  return TPath::FromWide(WindowsDirWide());
}

TPath GetSpecialFolder(uint8_t number) {
  // Numbers 0 and 15 bypass the shell; every other number goes through the table.
  if (number == kFolderWindows) return GetWindowsDir();
  if (number == kFolderTemp) return GetTempDir();
  int id = ShellFolderId(number);
  if (id < 0) return {};
  PIDLIST_ABSOLUTE list = nullptr;
  // The shell allocates the item list; it is freed right after the path is read and before the
  // check of that read.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, id, &list)) || list == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(list, path);
  CoTaskMemFree(list);
  if (!ok) return {};
  // Callers add the separator themselves; some shells (Wine's documents folder) end with one.
  std::wstring folder(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return TPath::FromWide(folder);
}

std::vector<std::string> ListProcessNames() {
  std::vector<std::string> names;
  // Bound once, on the first call.
  static const ToolhelpApi api;
  if (api.snapshot == nullptr || api.first == nullptr || api.next == nullptr) return names;
  tbase::FileHandle snapshot(api.snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return names;
  tagPROCESSENTRY32 entry = {};
  // The entry size is the one of this build: the 32-bit size makes the 64-bit call fail.
  entry.dwSize = sizeof(entry);
  // Process32First fills the first entry; the loop then reuses the same entry, whose dwSize stays
  // set.
  if (api.first(snapshot.get(), &entry)) names.push_back(FileNamePart(entry.szExeFile));
  while (api.next(snapshot.get(), &entry)) names.push_back(FileNamePart(entry.szExeFile));
  return names;
}

std::string GetProcessBaseName(uint32_t processId) {
  const PsapiApi& api = Psapi();
  tbase::KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process || api.baseName == nullptr) return {};
  char buffer[260] = {};
  // A null module asks for the base name of the executable that started the process.
  DWORD n = api.baseName(process.get(), nullptr, buffer, 260);
  return n > 0 ? std::string(buffer) : std::string();
}

std::vector<std::string> ListProcessNamesPsapi() {
  std::vector<std::string> names;
  const PsapiApi& api = Psapi();
  if (api.enumProcesses == nullptr) return names;
  // Room for 1025 identifiers, so at most that many processes are listed.
  DWORD ids[1025] = {};
  DWORD filled = 0;
  if (!api.enumProcesses(ids, sizeof(ids), &filled)) return names;
  // filled is a byte count, so it is divided by the size of one identifier: 400 bytes give 100
  // names.
  for (DWORD i = 0; i < filled / sizeof(DWORD); ++i) names.push_back(GetProcessBaseName(ids[i]));
  return names;
}

uint8_t WinVersionCode(uint32_t platformId, uint32_t major, uint32_t minor, std::string_view servicePack) {
  const std::string service = tbase::Trim(servicePack);
  if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
    // Minor 0 is Windows 95 and minor 10 is Windows 98; the trimmed service pack picks the
    // edition. For example, minor 10 with " A " trims to "A" and gives 4.
    if (minor < 10) return service == "B" ? 1 : 2;
    if (minor < 90) return service == "A" ? 4 : 3;
    // Minor 90 is Me; anything above it is unknown.
    return minor == 90 ? 5 : 0;
  }
  if (platformId == VER_PLATFORM_WIN32_NT) {
    if (major == 3) return 6;
    if (major == 4) return 7;
    // NT 5 knows minors 0 to 2 only. Major 6 gives 11, and majors 7 and up fall through to 0.
    if (major == 5) return minor == 0 ? 8 : minor == 1 ? 9 : minor == 2 ? 10 : 0;
    if (major == 6) return 11;
  }
  return 0;
}

uint8_t GetWinVersionNumber() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  // A failing GetVersionExA gives 0, the unknown code.
  if (!GetVersionExA(&info)) return 0;
  return WinVersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.szCSDVersion);
}

}  // namespace kestrelle
