/*
 * Helpers for files, folders, drives, sizes and percentages. The WOW64 file-system redirection is
 * switched through kernel32 exports that are looked up again on every switch, or through a test
 * override. The X64 variants test a path once as it is and once with a TBX64Redirection::TOff
 * object in scope, in an order that differs from method to method. PercentOf rounds to nearest and
 * keeps the low 32 bits of results that do not fit.
 */
#include "kx_fad.h"

#include <windows.h>

#include <cmath>
#include <utility>

#include "handleowners.h"
#include "kx_win.h"
#include "sysutils.h"

namespace kx {

namespace {

TBX64Redirection::ExportLookupFn& ExportLookupOverride() {
  static TBX64Redirection::ExportLookupFn lookup;
  return lookup;
}

// An export that kernel32 lacks leaves its function empty.
TBX64Redirection::Exports LookUpKernel32Exports() {
  TBX64Redirection::Exports exports;
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return exports;
  using EnableFn = BOOLEAN(WINAPI*)(BOOLEAN);
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  auto enable =
      reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64EnableWow64FsRedirection")));
  auto disable =
      reinterpret_cast<DisableFn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection")));
  if (enable != nullptr) exports.enable = [enable](unsigned char on) { return static_cast<int>(enable(on)); };
  if (disable != nullptr) exports.disable = [disable](void** old) { return static_cast<int>(disable(old)); };
  return exports;
}

bool FolderTest(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileTest(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  DWORD error = GetLastError();
  // A path that is plainly missing or malformed needs no directory search.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
  // Attributes of a file that is locked or opened exclusively cannot be read; a directory search
  // still sees it.
  WIN32_FIND_DATAW data{};
  tbase::FindHandle search(FindFirstFileW(path.c_str(), &data));
  return search.valid() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FullPath(const std::wstring& path) {
  DWORD size = MAX_PATH;
  for (;;) {
    std::wstring buffer(size, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    if (n == 0) return {};
    // GetFullPathNameW returns the length without terminator when the path fit, or else the size
    // it needs with terminator, which the next pass allocates.
    if (n < size) {
      buffer.resize(n);
      return buffer;
    }
    size = n;
  }
}

}  // namespace

int32_t PercentOf(int64_t part, int64_t total) {
  // A zero total gives 0 rather than dividing by it.
  if (total == 0) return 0;
  long double ratio = static_cast<long double>(part) / static_cast<long double>(total) * 100.0L;
  // nearbyint follows the current rounding mode: to nearest, ties to even, as the callers'
  // figures were always computed.
  const long double rounded = std::nearbyintl(ratio);
  // A result outside the 32-bit range keeps the low 32 bits of the rounded value. Taken modulo
  // 2^32 while still a floating value, that is exact and defined even where the value would not
  // fit into any integer type.
  const long double modulus = 4294967296.0L;
  long double low = std::fmod(rounded, modulus);
  // fmod keeps the sign, so a negative value is lifted into range: -5 becomes 4294967291, and the
  // casts give -5 again.
  if (low < 0) low += modulus;
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}

bool TBX64Redirection::SetDisabled(bool disabled) {
  try {
    const ExportLookupFn& lookup = ExportLookupOverride();
    Exports exports = lookup ? lookup() : LookUpKernel32Exports();
    // When either export is missing, nothing is switched and the result is still true.
    if (!exports.disable || !exports.enable) return true;
    if (disabled) {
      // The previous state is not kept: the callers always switch redirection on again.
      void* previous = nullptr;
      exports.disable(&previous);
    } else {
      exports.enable(TRUE);
    }
    return true;
  } catch (...) {
    // Any exception from the lookup or from the exports, an override's included, turns into false.
    return false;
  }
}

void TBX64Redirection::SetExportLookupForTesting(ExportLookupFn lookup) {
  ExportLookupOverride() = std::move(lookup);
}

bool TBFiles::FileExists(const std::wstring& path) {
  return FileTest(path);
}

int64_t TBFiles::GetFileSize(const std::wstring& path) {
  std::wstring full = FullPath(path);
  if (full.empty()) return -1;
  WIN32_FIND_DATAW data{};
  tbase::FindHandle search(FindFirstFileW(full.c_str(), &data));
  if (!search.valid()) return -1;
  // The high and low halves form the 64-bit size.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool TBFilesX64::FileExists(const std::wstring& path) {
  bool found = FileTest(path);
  TBX64Redirection::TOff off;
  // The second test runs with the TOff object in scope.
  if (!found) found = FileTest(path);
  return found;
}

bool TBFilesX64::DeleteFile(const std::wstring& path) {
  bool deleted = false;
  if (FileTest(path)) deleted = DeleteFileW(path.c_str()) != 0;
  // A file that is not seen, or whose deletion fails, is tried once more with the TOff object in
  // scope.
  if (!deleted) {
    TBX64Redirection::TOff off;
    if (FileTest(path)) deleted = DeleteFileW(path.c_str()) != 0;
  }
  return deleted;
}

int64_t TBFilesX64::GetFileSize(const std::wstring& path) {
  TBX64Redirection::TOff off;
  return TBFiles::GetFileSize(path);
}

bool TBDirectories::MakeDirectory(const std::wstring& path) {
  std::wstring folder = path;
  // A trailing backslash is removed before the folder is tested and created.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (!FolderTest(folder) && !CreateDirectoryW(folder.c_str(), nullptr)) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      DWORD error = GetLastError();
      // The thrown error carries the system message and code of the last failure.
      throw fw::EInOutError(fw::SysErrorMessage(error), error);
    }
  }
  // The answer is whether the folder exists once creation has been tried.
  return FolderTest(folder);
}

bool TBDirectories::DirectoryExists(const std::wstring& path) {
  return FolderTest(path);
}

bool TBDirectoriesX64::DirectoryExists(const std::wstring& path) {
  std::wstring expanded = TBWindowsEnvironment::ExpandPathMacros(path);
  bool found;
  {
    TBX64Redirection::TOff off;
    // Unlike TBFilesX64::FileExists, the first test runs with the TOff object in scope and the
    // second without it.
    found = FolderTest(expanded);
  }
  if (!found) found = FolderTest(expanded);
  return found;
}

void TBDrives::GetDriveList(std::vector<std::wstring>& list) {
  // The list is emptied first and stays empty when the query fails.
  list.clear();
  constexpr DWORD kBufferSize = 1024;
  wchar_t buffer[kBufferSize] = {};
  DWORD n = GetLogicalDriveStringsW(kBufferSize, buffer);
  // A result above the buffer size means the strings did not fit and nothing was written.
  if (n == 0 || n > kBufferSize) return;
  // Each entry is a drive letter, a colon, a backslash and a terminator.
  for (DWORD i = 0; i + 4 <= kBufferSize && buffer[i] != L'\0'; i += 4) list.emplace_back(&buffer[i]);
}

std::wstring TBDrives::GetDosDevice(const std::wstring& drive) {
  if (drive.empty()) return {};
  // Only the drive letter and colon are passed: "C:\" becomes "C:".
  std::wstring name = drive.substr(0, 2);
  wchar_t buffer[MAX_PATH] = {};
  if (QueryDosDeviceW(name.c_str(), buffer, MAX_PATH) == 0) return {};
  // The last character is forced to zero, so the buffer always reads as a terminated string.
  buffer[MAX_PATH - 1] = L'\0';
  return buffer;
}

std::wstring TBConversionSize::BytesToKB(int64_t bytes) {
  // The division truncates toward zero: 1536 bytes give 1 KB, and -1536 give -1 KB.
  int64_t kb = bytes / 1024;
  wchar_t sep[8] = {};
  // When the locale query fails, the digits are not grouped.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) == 0) sep[0] = L'\0';
  uint64_t magnitude = kb < 0 ? 0 - static_cast<uint64_t>(kb) : static_cast<uint64_t>(kb);
  std::wstring digits = std::to_wstring(magnitude);
  std::wstring grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that starts a group of three from the right: 1234567 with
    // "," gives "1,234,567 KB".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += sep;
    grouped += digits[i];
  }
  return (kb < 0 ? L"-" : L"") + grouped + L" KB";
}

}  // namespace kx
