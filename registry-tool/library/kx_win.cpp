/*
 * Reads the Windows version record and interprets it, and wraps a few system calls: folders,
 * environment expansion, privileges and ending the session. WindowsVersion() caches one record
 * from ReadVersionInfo. Each TBWindowsInfo operation derives its answer from such a record, with
 * GetPlatform and GetWindowsVersionCode as the base that the name, edition, service pack and
 * description build on. Optional kernel32 exports are found at run time through GetKernel32Proc,
 * so systems without them take a fallback. ExitWindows enables the shutdown privilege and calls
 * ExitWindowsEx, or the replacement held in a function-local static.
 */
#include "kx_win.h"

#include <utility>

#include "handleowners.h"
#include "stringrules.h"
#include "sysutils.h"

namespace kx {

namespace {

// Reads the cached record, so the system is queried at most once.
DWORD PlatformId() {
  return WindowsVersion().PlatformId;
}

// Adjusts one privilege of an open token and returns the thread's error code read right after
// AdjustTokenPrivileges: that call can succeed without granting anything (1300, not all
// privileges assigned), and only the code tells.
DWORD AdjustPrivilege(HANDLE token, const std::wstring& name, bool enable) {
  LUID luid{};
  // On failure the lookup's own error is returned, and the token is left unchanged.
  if (!LookupPrivilegeValueW(nullptr, name.c_str(), &luid)) return GetLastError();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = luid;
  // Zero attributes disable the privilege.
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  // Receives the former state; it is not read afterwards.
  TOKEN_PRIVILEGES previous{};
  DWORD previousLength = 0;
  AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(previous), &previous, &previousLength);
  return GetLastError();
}

DWORD SetProcessPrivilege(const std::wstring& name, bool enable) {
  tbase::KernelHandle token;
  // The token handle closes when token leaves scope, after AdjustPrivilege has returned.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out())) {
    return GetLastError();
  }
  return AdjustPrivilege(token.get(), name, enable);
}

TBShutdown::ExitWindowsExFn& ExitWindowsExOverride() {
  // Empty at first, which makes ExitWindows call the real ExitWindowsEx.
  static TBShutdown::ExitWindowsExFn fn;
  return fn;
}

// A registry text value up to its first terminator; throws when the value is not text.
bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& text) {
  DWORD type = 0;
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  // A missing value is no error: the result is false, and text keeps its old contents.
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) throw fw::EOSError(fw::SysErrorMessage(static_cast<DWORD>(rc)), static_cast<DWORD>(rc));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw fw::Exception(L"Invalid data type for '" + std::wstring(name) + L"'");
  // size is in bytes and may lack a terminator; the extra character guarantees one. Example: 10
  // bytes give 5 + 1 = 6 characters.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (rc != ERROR_SUCCESS) throw fw::EOSError(fw::SysErrorMessage(static_cast<DWORD>(rc)), static_cast<DWORD>(rc));
  // Cuts at the first terminator, so a stored terminator or embedded NULs leave nothing behind.
  // REG_EXPAND_SZ text is returned unexpanded.
  buffer.resize(buffer.find(L'\0') == std::wstring::npos ? buffer.size() : buffer.find(L'\0'));
  text = buffer;
  return true;
}

bool LocalMachineKeyExists(const wchar_t* path) {
  tbase::RegKey key;
  // KEY_READ in the process's own view; the handle closes on return.
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

struct TEdition {
  uint32_t type;
  const wchar_t* text;
};

// The product types of GetProductInfo; the first row of a type gives its text.
const TEdition kEditions[] = {
    {6, L"Business Edition"},
    {16, L"Business N Edition"},
    {18, L"Cluster Server Edition"},
    {8, L"Server Datacenter Edition (full installation)"},
    {12, L"Server Datacenter Edition (core installation)"},
    {39, L"Server Datacenter Edition without Hyper-V (core installation)"},
    {37, L"Server Datacenter Edition without Hyper-V (full installation)"},
    {4, L"Enterprise Edition"},
    {27, L"Enterprise N Edition"},
    {10, L"Server Enterprise Edition (full installation)"},
    {14, L"Server Enterprise Edition (core installation)"},
    {41, L"Server Enterprise Edition without Hyper-V (core installation)"},
    {15, L"Server Enterprise Edition for Itanium-based Systems"},
    {38, L"Server Enterprise Edition without Hyper-V (full installation)"},
    {2, L"Home Basic Edition"},
    {5, L"Home Basic N Edition"},
    {3, L"Home Premium Edition"},
    {26, L"Home Premium N Edition"},
    {19, L"Home Server Edition"},
    {42, L"Microsoft Hyper-V Server"},
    {30, L"Windows Essential Business Server Management Server"},
    {32, L"Windows Essential Business Server Messaging Server"},
    {31, L"Windows Essential Business Server Security Server"},
    {24, L"Server for Small Business Edition"},
    {35, L"Windows Server 2008 without Hyper-V for Windows Essential Server Solutions"},
    {9, L"Small Business Server"},
    {25, L"Small Business Server Premium Edition"},
    {7, L"Server Standard Edition (full installation)"},
    {13, L"Server Standard Edition (core installation)"},
    {40, L"Server Standard Edition without Hyper-V (Core Installation)"},
    {36, L"Server Standard Edition without Hyper-V (Full Installation)"},
    {11, L"Starter Edition"},
    {23, L"Storage Server Enterprise Edition"},
    {20, L"Storage Server Express Edition"},
    {21, L"Storage Server Standard Edition"},
    {22, L"Storage Server Workgroup Edition"},
    {0, L"An Unknown Product"},
    {1, L"Ultimate Edition"},
    {28, L"Ultimate Edition"},
    {17, L"Web Server Edition"},
    {29, L"Web Server Edition (Core Installation)"},
    {0xABCDABCD, L"Unlicensed Product"},
};

// wProcessorArchitecture values, compared against the record's ProcessorArchitecture.
constexpr uint16_t kArchitectureItanium = 6;
constexpr uint16_t kArchitectureX64 = 9;

// The editions of NT 4 and 5.x, which know no product information.
std::wstring EditionBeforeVista(const TWindowsVersion& v) {
  const bool x64 = v.ProcessorArchitecture == kArchitectureX64;
  const bool itanium = v.ProcessorArchitecture == kArchitectureItanium;
  // The suite mask is a set of flags, and real systems carry several (every XP Home also has
  // VER_SUITE_SINGLEUSERTS, servers VER_SUITE_TERMINAL), so each edition is one flag of it.
  // Datacenter systems may carry the Enterprise flag as well, so it is tested first.
  auto has = [&](uint32_t flag) { return (v.SuiteMask & flag) != 0; };
  const bool workstation = v.ProductType == VER_NT_WORKSTATION;
  // NT 4 goes by product type alone; any other type gives an empty edition.
  if (v.MajorVersion == 4) {
    switch (v.ProductType) {
      case 1:
        return L"Workstation Edition";
      case 2:
        return L"Domain Controller Edition";
      case 3:
        return L"Serverd Edition";
      default:
        return {};
    }
  }
  if (v.MajorVersion == 5 && v.MinorVersion == 0) {
    // Windows 2000 Professional has none of the server suites.
    if (workstation) return L"Professional Edition";
    if (has(VER_SUITE_DATACENTER)) return L"Datacenter Server Edition";
    if (has(VER_SUITE_ENTERPRISE)) return L"Advanced Server Edition";
    return L"Server Edition";
  }
  if (v.MajorVersion == 5 && v.MinorVersion == 1) {
    // Version 5.1 has no Datacenter branch. Enterprise is tested before Personal, and with neither
    // flag the edition is Professional.
    if (has(VER_SUITE_ENTERPRISE)) return x64 ? L".NET Server x64 Edition" : L".NET Server Edition";
    if (has(VER_SUITE_PERSONAL)) return x64 ? L"Home x64 Edition" : L"Home Edition";
    return x64 ? L"Professional x64 Edition" : L"Professional Edition";
  }
  if (v.MajorVersion == 5 && v.MinorVersion == 2) {
    // The 5.2 workstation is Windows XP Professional x64.
    if (workstation) return x64 ? L"Professional x64 Edition" : L"Professional Edition";
    if (has(VER_SUITE_DATACENTER)) {
      return itanium ? L"Datacenter Edition for Itanium-based Systems"
                     : (x64 ? L"Datacenter x64 Edition" : L"Datacenter Edition");
    }
    if (has(VER_SUITE_ENTERPRISE)) {
      return itanium ? L"Enterprise Edition for Itanium-based Systems"
                     : (x64 ? L"Enterprise x64 Edition" : L"Enterprise Edition");
    }
    // The blade suite is Web Edition. A 5.2 server with none of the three flags is Standard.
    if (has(VER_SUITE_BLADE)) return L"Web Edition";
    return x64 ? L"Standard x64 Edition" : L"Standard Version";
  }
  // Any other version, 3.51 for example, has no edition here.
  return {};
}

// "%d.%d" of the major and minor version, as signed numbers.
std::wstring VersionNumber(const TWindowsVersion& v) {
  // Example: major 6 and minor 1 give "6.1".
  return std::to_wstring(static_cast<int>(v.MajorVersion)) + L"." + std::to_wstring(static_cast<int>(v.MinorVersion));
}

}  // namespace

SYSTEM_INFO ReadNativeSystemInfo() {
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  SYSTEM_INFO info{};
  // Looked up at run time. Where kernel32 lacks the export, GetSystemInfo answers in the process's
  // own view.
  auto getNative =
      reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void*>(GetKernel32Proc("GetNativeSystemInfo")));
  if (getNative != nullptr) {
    getNative(&info);
  } else {
    GetSystemInfo(&info);
  }
  return info;
}

TWindowsVersion ReadVersionInfo() {
  TWindowsVersion v;
  OSVERSIONINFOW basic{};
  basic.dwOSVersionInfoSize = sizeof(basic);
  // When the basic query fails, the first five fields keep their defaults.
  if (GetVersionExW(&basic)) {
    v.PlatformId = basic.dwPlatformId;
    v.MajorVersion = basic.dwMajorVersion;
    v.MinorVersion = basic.dwMinorVersion;
    // Example: a 9x value of 0x040A08AE keeps 0x08AE, build 2222.
    v.BuildNumber =
        basic.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? basic.dwBuildNumber & 0xFFFF : basic.dwBuildNumber;
    v.ServicePackText = basic.szCSDVersion;
  }
  // Windows 95 and NT 4 before Service Pack 6 know only the basic record and fail this query.
  OSVERSIONINFOEXW extended{};
  extended.dwOSVersionInfoSize = sizeof(extended);
  // The extended record goes through the basic pointer type; its size field tells the system which
  // layout to fill.
  v.VersionInfoRead = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended)) != FALSE;
  if (v.VersionInfoRead) {
    v.ServicePackMajor = extended.wServicePackMajor;
    v.ServicePackMinor = extended.wServicePackMinor;
    v.SuiteMask = extended.wSuiteMask;
    v.ProductType = extended.wProductType;
    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    auto getProductInfo =
        reinterpret_cast<GetProductInfoFn>(reinterpret_cast<void*>(GetKernel32Proc("GetProductInfo")));
    // Without the export ProductInfoType stays 0, and a failed call also stores 0.
    if (getProductInfo != nullptr) {
      DWORD type = 0;
      v.ProductInfoType =
          getProductInfo(v.MajorVersion, v.MinorVersion, v.ServicePackMajor, v.ServicePackMinor, &type) ? type : 0;
    }
  }
  // The native architecture, so a 32-bit process on 64-bit Windows records x64.
  v.ProcessorArchitecture = ReadNativeSystemInfo().wProcessorArchitecture;
  v.ServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  v.HotfixQ246009 = LocalMachineKeyExists(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
  return v;
}

const TWindowsVersion& WindowsVersion() {
  // Initialized by the first call only; later calls return the same object.
  static const TWindowsVersion version = ReadVersionInfo();
  return version;
}

FARPROC GetKernel32Proc(const char* name) {
  // GetModuleHandleW takes no reference, so nothing has to be freed.
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return GetProcAddress(kernel32, name);
}

std::wstring GetProgramFilesFolder(int kind) {
  static const wchar_t* const kValueNames[] = {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"CommonFilesDir",
                                               L"CommonFilesDir (x86)"};
  const wchar_t* const keyPath = L"Software\\Microsoft\\Windows\\CurrentVersion";
  // The widest read access that the key grants: full read first, then query and enumerate,
  // then query alone.
  const REGSAM accesses[] = {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                             KEY_QUERY_VALUE};
  tbase::RegKey key;
  bool opened = false;
  for (REGSAM access : accesses) {
    // The 64-bit view is read even from a 32-bit process, so ProgramFilesDir is the 64-bit folder
    // there too.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, access | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS) {
      opened = true;
      break;
    }
  }
  if (!opened) return {};
  try {
    std::wstring folder;
    // A kind outside 0-3 reads nothing, and a missing value leaves folder empty too. Either way
    // the result is a lone backslash, not an empty string.
    if (kind >= 0 && kind <= 3) ReadStringValue(key.get(), kValueNames[kind], folder);
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
  } catch (const fw::Exception&) {
    return {};
  }
}

std::wstring TBWindowsEnvironment::ExpandPathMacros(const std::wstring& text) {
  struct Macro {
    const wchar_t* name;
    int kind;
  };
  static const Macro kMacros[] = {
      {L"%ProgramFiles%", 0},
      {L"%ProgramW6432%", 0},
      {L"%CommonProgramFiles%", 2},
      {L"%ProgramFiles (x86)%", 1},
      {L"%CommonProgramFiles (x86)%", 3},
  };
  // Upper-cases a copy in place, which keeps the length; positions found in upperText therefore
  // hold in text as well.
  auto upper = [](std::wstring s) {
    if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
  };
  const std::wstring upperText = upper(text);
  // Whole macros, percent signs included, are matched, so "%ProgramFiles%" does not match inside
  // "%CommonProgramFiles%" or "%ProgramFiles (x86)%". Table order decides which macro wins.
  for (const Macro& macro : kMacros) {
    const std::wstring name = macro.name;
    size_t at = upperText.find(upper(name));
    if (at == std::wstring::npos) continue;
    std::wstring result = text;
    // Only the first occurrence is replaced, and no environment expansion follows once a macro has
    // matched.
    result.replace(at, name.size(), GetProgramFilesFolder(macro.kind));
    return result;
  }
  wchar_t buffer[MAX_PATH] = {};
  // n counts the terminator. Zero is a failure, and above MAX_PATH the buffer was too small; both
  // give an empty result.
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), buffer, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return {};
  return buffer;
}

std::wstring TBWindowsFolders::GetWindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  // A result of the buffer size or more is the size needed; nothing was written.
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring folder(buffer, n);
  // n is at least 1 here, so back() exists.
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

TBPlatform TBWindowsInfo::GetPlatform(const TWindowsVersion& v) {
  switch (v.PlatformId) {
    case VER_PLATFORM_WIN32_NT:
      return TBPlatform::NT;
    case VER_PLATFORM_WIN32_WINDOWS:
      return TBPlatform::Windows9x;
    case VER_PLATFORM_WIN32s:
      return TBPlatform::Win32s;
    default:
      throw fw::Exception(L"Unknown Platform");
  }
}

uint32_t TBWindowsInfo::GetMajorVersion(const TWindowsVersion& v) {
  return v.MajorVersion;
}

uint32_t TBWindowsInfo::GetMinorVersion(const TWindowsVersion& v) {
  return v.MinorVersion;
}

uint32_t TBWindowsInfo::GetBuildNumber(const TWindowsVersion& v) {
  return v.BuildNumber;
}

bool TBWindowsInfo::IsServer(const TWindowsVersion& v) {
  // False whenever the extended query failed, whatever ProductType holds then.
  return v.VersionInfoRead && v.ProductType != VER_NT_WORKSTATION;
}

TBWindowsVersion TBWindowsInfo::GetWindowsVersionCode(const TWindowsVersion& v) {
  using V = TBWindowsVersion;
  const uint32_t major = v.MajorVersion;
  const uint32_t minor = v.MinorVersion;
  switch (GetPlatform(v)) {
    case TBPlatform::Win32s:
      return V::Win32s;
    case TBPlatform::Windows9x:
      // Example: 4.10 is Windows 98. Minor 3, or any major other than 4, is Unnamed9x.
      if (major != 4) return V::Unnamed9x;
      switch (minor) {
        case 0:
          return V::Windows95;
        case 10:
          return V::Windows98;
        case 90:
          return V::Me;
        default:
          return V::Unnamed9x;
      }
    case TBPlatform::NT:
      break;
  }
  // Only minor 0 is NT: 4.0 is NT, while 3.51 is UnnamedNT.
  if (major == 3 || major == 4) return minor == 0 ? V::NT : V::UnnamedNT;
  if (major == 5) {
    switch (minor) {
      case 0:
        return V::Windows2000;
      case 1:
        return V::XP;
      case 2:
        // R2 is tested before the architecture.
        if (v.ServerR2) return V::Server2003R2;
        // A 5.2 workstation on x64 is XP. On x86 or Itanium the same workstation reports
        // Server2003.
        return !IsServer(v) && v.ProcessorArchitecture == kArchitectureX64 ? V::XP : V::Server2003;
      default:
        return V::UnnamedNT;
    }
  }
  if (major == 6) {
    switch (minor) {
      case 0:
        return IsServer(v) ? V::Server2008 : V::Vista;
      case 1:
        return IsServer(v) ? V::Server2008R2 : V::Windows7;
      default:
        return V::Unnamed;
    }
  }
  // Every other major, 10 for example, is Unnamed and named by its numbers.
  return V::Unnamed;
}

std::wstring TBWindowsInfo::GetWindowsVersionName(const TWindowsVersion& v) {
  switch (GetWindowsVersionCode(v)) {
    case TBWindowsVersion::NT:
      return L"Windows NT";
    case TBWindowsVersion::Windows2000:
      return L"Windows 2000";
    case TBWindowsVersion::XP:
      return L"Windows XP";
    case TBWindowsVersion::Windows95:
      return L"Windows 95";
    case TBWindowsVersion::Windows98:
      return L"Windows 98";
    case TBWindowsVersion::Me:
      return L"Windows Me";
    case TBWindowsVersion::Server2003:
      return L"Windows Server 2003";
    case TBWindowsVersion::Vista:
      return L"Windows Vista";
    case TBWindowsVersion::Server2003R2:
      return L"Windows Server 2003 R2";
    case TBWindowsVersion::Server2008:
      return L"Windows Server 2008";
    case TBWindowsVersion::Unnamed:
      return L"Windows Version " + VersionNumber(v);
    case TBWindowsVersion::Windows7:
      return L"Windows 7";
    case TBWindowsVersion::Server2008R2:
      return L"Windows Server 2008 R2";
    // UnnamedNT, Unnamed9x and Win32s give an empty name.
    default:
      return {};
  }
}

std::wstring TBWindowsInfo::GetWindowsEdition(const TWindowsVersion& v) {
  // Before major 6 on NT the edition comes from suite mask and product type. Otherwise the table
  // decides, and a ProductInfoType of 0 (missing or failed GetProductInfo) matches the row "An
  // Unknown Product" instead of giving empty.
  if (v.PlatformId == VER_PLATFORM_WIN32_NT && v.MajorVersion < 6) return EditionBeforeVista(v);
  for (const TEdition& edition : kEditions) {
    if (edition.type == v.ProductInfoType) return edition.text;
  }
  return {};
}

bool TBWindowsInfo::IsNT4SP6a(const TWindowsVersion& v) {
  // Needs the NT code, major 4, the exact service-pack text and the hotfix key read at start-up.
  return GetWindowsVersionCode(v) == TBWindowsVersion::NT && v.MajorVersion == 4 &&
         tbase::EqualsNoCaseAZ(v.ServicePackText, L"Service Pack 6") && v.HotfixQ246009;
}

std::wstring TBWindowsInfo::GetServicePackName(const TWindowsVersion& v) {
  switch (GetPlatform(v)) {
    case TBPlatform::NT:
      // The text from the version query is used as it is, except that "Service Pack 6" with the
      // hotfix becomes 6a.
      return IsNT4SP6a(v) ? L"Service Pack 6a" : v.ServicePackText;
    case TBPlatform::Windows9x: {
      if (v.ServicePackText.empty()) return {};
      const wchar_t first = tbase::UpperAZ(v.ServicePackText[0]);
      const TBWindowsVersion code = GetWindowsVersionCode(v);
      // Only the first character counts. Windows 95 with B or C is OSR2, Windows 98 with A is SE,
      // and anything else gives empty.
      if (code == TBWindowsVersion::Windows95 && (first == L'B' || first == L'C')) return L"OSR2";
      if (code == TBWindowsVersion::Windows98 && first == L'A') return L"SE";
      return {};
    }
    case TBPlatform::Win32s:
      break;
  }
  return {};
}

std::wstring TBWindowsInfo::GetWindowsDescription(const TWindowsVersion& v) {
  std::wstring description = GetWindowsVersionName(v);
  auto append = [&](const std::wstring& part) {
    if (!part.empty()) description += L" " + part;
  };
  switch (GetPlatform(v)) {
    case TBPlatform::NT:
      // Only plain NT adds its number, e.g. "Windows NT 4.0 Workstation Edition Service Pack 6a
      // (Build 1381)". Empty parts add no blank.
      if (GetWindowsVersionCode(v) == TBWindowsVersion::NT) append(VersionNumber(v));
      append(GetWindowsEdition(v));
      append(GetServicePackName(v));
      // The build part is appended even when BuildNumber is 0.
      append(L"(Build " + std::to_wstring(static_cast<int>(v.BuildNumber)) + L")");
      break;
    case TBPlatform::Windows9x:
      // Windows 9x adds only OSR2 or SE. Win32s is the name alone, which is empty.
      append(GetServicePackName(v));
      break;
    case TBPlatform::Win32s:
      break;
  }
  return description;
}

bool TBWindowsInfo::IsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetKernel32Proc("IsWow64Process")));
  if (isWow64Process == nullptr) return false;
  BOOL wow64 = FALSE;
  if (!isWow64Process(GetCurrentProcess(), &wow64)) throw fw::Exception(L"Bad handle");
  return wow64 != FALSE;
}

std::wstring TBWindowsUser::GetUserName() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // size holds the buffer length including the terminator. A longer name makes the call fail, and
  // the result is empty.
  if (!GetUserNameW(buffer, &size)) return {};
  return buffer;
}

bool TBPrivileges::SetPrivilege(const std::wstring& name, bool enable) {
  // Outside the NT platform nothing is tried, and the result is false.
  if (PlatformId() != VER_PLATFORM_WIN32_NT) return false;
  DWORD error = SetProcessPrivilege(name, enable);
  if (error == ERROR_SUCCESS) return true;
  // Any nonzero code throws, including 1300, where the adjust call itself succeeded.
  throw fw::EOSError(fw::SysErrorMessage(error), error);
}

bool TBShutdown::ExitWindows(UINT flags) {
  // Without the shutdown privilege ExitWindowsEx fails by itself, so a failure here needs no
  // report of its own.
  if (PlatformId() == VER_PLATFORM_WIN32_NT) SetProcessPrivilege(TBPrivileges::Shutdown, true);
  const ExitWindowsExFn& replacement = ExitWindowsExOverride();
  // The replacement gets the same flags and a reason of 0.
  BOOL ok = replacement ? replacement(flags, 0) : ::ExitWindowsEx(flags, 0);
  return ok != FALSE;
}

bool TBShutdown::Reboot(bool gentle) {
  // Without EWX_FORCE, applications are asked first and may hold up the restart.
  return ExitWindows(gentle ? EWX_REBOOT : EWX_REBOOT | EWX_FORCE);
}

void TBShutdown::SetExitWindowsExForTesting(ExitWindowsExFn fn) {
  // Stored in the static that ExitWindows checks on every call; it stays until it is replaced.
  ExitWindowsExOverride() = std::move(fn);
}

}  // namespace kx
