// The few Win32 calls of the file writers and the deflate pipeline, over POSIX, so that both build
// natively where ThreadSanitizer watches their threads. Only the native build has this folder on its
// include path. Paths keep the backslashes of the code under test and are turned into slashes here.
//
// Nothing here takes a lock or touches shared state unless a test switches the journal on: a lock in
// the stand-in would order the workers' calls for ThreadSanitizer and hide the races it is here to
// show.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "utf8codec.h"

#define WINAPI
#define TESSA_WIN32_STANDIN 1

using BOOL = int;
using DWORD = unsigned long;  // as on Windows, where the code under test prints it with %lx
using UINT = unsigned int;
using HANDLE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using HKEY = struct HKEY__*;
using HMODULE = struct HINSTANCE__*;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INTERNAL_ERROR = 1359;
constexpr DWORD MAX_PATH = 260;
using LCID = DWORD;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD LCMAP_UPPERCASE = 0x00000200;

namespace win32_standin {

inline thread_local DWORD lastError = 0;

inline DWORD FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

inline BOOL Failed() {
  lastError = FromErrno(errno);
  return FALSE;
}

inline std::string Posix(LPCSTR path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  return converted;
}

inline int Descriptor(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}

// What a test can ask afterwards: which files replaced an existing file while data written to
// them had not been flushed. Recorded only while On is set, by a test that runs no other writers.
struct TJournal {
  std::atomic<bool> On{false};
  std::mutex Lock;
  std::map<int, std::string> Open;  // descriptors opened for writing, and their paths
  std::set<std::string> Unflushed;  // paths written to since their last flush
  std::vector<std::string> Replaced, ReplacedUnflushed;
};
inline TJournal journal;

}  // namespace win32_standin

inline DWORD GetLastError() {
  return win32_standin::lastError;
}
inline void SetLastError(DWORD error) {
  win32_standin::lastError = error;
}
// 32 bits, as DWORD is on Windows.
inline uint32_t GetTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
inline DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

inline HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  using namespace win32_standin;
  const std::string path = Posix(name);
  const int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  const int flags = disposition == CREATE_NEW ? O_CREAT | O_EXCL : 0;
  const int fd = open(path.c_str(), mode | flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    Failed();
    return INVALID_HANDLE_VALUE;
  }
  // Windows opens no folder as a file.
  struct stat st = {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (journal.On && (access & GENERIC_WRITE)) {
    std::lock_guard lock(journal.Lock);
    journal.Open[fd] = path;
  }
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

inline BOOL CloseHandle(HANDLE handle) {
  using namespace win32_standin;
  if (journal.On) {
    std::lock_guard lock(journal.Lock);
    journal.Open.erase(Descriptor(handle));
  }
  return close(Descriptor(handle)) == 0 ? TRUE : Failed();
}

inline BOOL ReadFile(HANDLE handle, LPVOID data, DWORD length, LPDWORD got, LPOVERLAPPED) {
  // Windows fills the buffer as far as the file goes; read may stop short before its end.
  DWORD total = 0;
  while (total < length) {
    const ssize_t n = read(win32_standin::Descriptor(handle), static_cast<char*>(data) + total, length - total);
    if (n < 0) return win32_standin::Failed();
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  *got = total;
  return TRUE;
}

inline BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD length, LPDWORD put, LPOVERLAPPED) {
  using namespace win32_standin;
  DWORD total = 0;
  while (total < length) {
    const ssize_t n = write(Descriptor(handle), static_cast<const char*>(data) + total, length - total);
    if (n < 0) return Failed();
    total += static_cast<DWORD>(n);
  }
  *put = total;
  if (journal.On) {
    std::lock_guard lock(journal.Lock);
    journal.Unflushed.insert(journal.Open[Descriptor(handle)]);
  }
  return TRUE;
}

// What reaches the disk is not what the native tests can see, and a real flush would make every
// round of a stress test wait for it: the journal records the call instead.
inline BOOL FlushFileBuffers(HANDLE handle) {
  using namespace win32_standin;
  if (journal.On) {
    std::lock_guard lock(journal.Lock);
    journal.Unflushed.erase(journal.Open[Descriptor(handle)]);
  }
  return TRUE;
}

// The times are not what the native tests look at.
inline BOOL SetFileTime(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*) {
  return TRUE;
}

inline DWORD GetFileAttributesA(LPCSTR name) {
  struct stat st = {};
  if (stat(win32_standin::Posix(name).c_str(), &st) != 0) {
    win32_standin::Failed();
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

namespace win32_standin {
// A call that a test puts here runs at the start of every rename, with the target's path: what
// another thread could do to the target just before the rename.
inline std::atomic<void (*)(const std::string& target)> beforeRename{nullptr};
}  // namespace win32_standin

inline BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  using namespace win32_standin;
  const std::string source = Posix(from), target = Posix(to);
  if (const auto hook = beforeRename.load()) hook(target);
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
    // As on Windows, the look at the target and the rename are one step: a link fails on a name
    // that is taken.
    if (link(source.c_str(), target.c_str()) != 0) {
      if (errno != EEXIST) return Failed();
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    unlink(source.c_str());
    return TRUE;
  }
  struct stat st = {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && journal.On) {
    std::lock_guard lock(journal.Lock);
    journal.Replaced.push_back(target);
    if (journal.Unflushed.count(source) != 0) journal.ReplacedUnflushed.push_back(target);
  }
  return rename(source.c_str(), target.c_str()) == 0 ? TRUE : Failed();
}

inline BOOL DeleteFileA(LPCSTR name) {
  return unlink(win32_standin::Posix(name).c_str()) == 0 ? TRUE : win32_standin::Failed();
}

// The wide calls take the UTF-8 form of the name, as a POSIX file system does.
using LPCWSTR = const wchar_t*;
inline HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE templateFile) {
  return CreateFileA(tbase::WideToUtf8(name).c_str(), access, share, security, disposition, flags, templateFile);
}
inline DWORD GetFileAttributesW(LPCWSTR name) {
  return GetFileAttributesA(tbase::WideToUtf8(name).c_str());
}
inline BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  return MoveFileExA(tbase::WideToUtf8(from).c_str(), tbase::WideToUtf8(to).c_str(), flags);
}
inline BOOL DeleteFileW(LPCWSTR name) {
  return DeleteFileA(tbase::WideToUtf8(name).c_str());
}

// Folds as the file system does, every letter and not A to Z alone, one UTF-16 unit at a time: a
// character outside the Basic Multilingual Plane stays as it is, as on Windows.
inline int LCMapStringW(LCID, DWORD, LPCWSTR source, int length, wchar_t* target, int room) {
  static const locale_t utf8 = [] {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale != nullptr ? locale : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
  }();
  if (length < 0 || room < length || utf8 == nullptr) return 0;
  for (int i = 0; i < length; ++i) {
    const wint_t c = static_cast<wint_t>(source[i]);
    target[i] = c <= 0xFFFF ? static_cast<wchar_t>(towupper_l(c, utf8)) : source[i];
  }
  return length;
}

// A POSIX file system answers to an item's own name only, so the one found is the one asked for;
// the stand-in knows no links.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  DWORD dwReserved0;
  wchar_t cFileName[MAX_PATH];
};
inline bool IsReparseTagNameSurrogate(DWORD tag) {
  return (tag & 0x20000000) != 0;
}
inline HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* data) {
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return INVALID_HANDLE_VALUE;
  std::wstring own(name);
  own = own.substr(own.find_last_of(L"\\/") + 1).substr(0, MAX_PATH - 1);
  data->dwFileAttributes = attributes;
  data->dwReserved0 = 0;
  own.copy(data->cFileName, own.size());
  data->cFileName[own.size()] = L'\0';
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(1));
}
inline BOOL FindNextFileW(HANDLE, WIN32_FIND_DATAW*) {
  return FALSE;
}
inline BOOL FindClose(HANDLE) {
  return TRUE;
}
// Paths are full already, and no name is trimmed.
inline DWORD GetFullPathNameW(LPCWSTR name, DWORD room, wchar_t* buffer, wchar_t** filePart) {
  const std::wstring full(name);
  if (filePart != nullptr) *filePart = nullptr;
  if (full.size() >= room) return static_cast<DWORD>(full.size() + 1);
  full.copy(buffer, full.size());
  buffer[full.size()] = L'\0';
  return static_cast<DWORD>(full.size());
}

// Declared for the owners of handleowners.h, which nothing natively uses.
long RegCloseKey(HKEY);
BOOL FreeLibrary(HMODULE);

// The framework gives the system's text for an error code only on Windows.
namespace fw {
inline std::wstring SysErrorMessage(uint32_t code) {
  return L"system error " + std::to_wstring(code);
}
}  // namespace fw
