#include "kx_win.h"

#include <utility>

#include "sysutils.h"

namespace kx {

namespace {

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class TokenHandle {
 public:
  TokenHandle() = default;
  ~TokenHandle() {
    if (token_ != nullptr) CloseHandle(token_);
  }
  TokenHandle(const TokenHandle&) = delete;
  TokenHandle& operator=(const TokenHandle&) = delete;
  HANDLE* out() { return &token_; }
  HANDLE get() const { return token_; }

 private:
  HANDLE token_ = nullptr;
};

// The basic version query, made once for the life of the process.
DWORD PlatformId() {
  static const DWORD platform = [] {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExW(&info) ? info.dwPlatformId : 0;
  }();
  return platform;
}

// Adjusts one privilege of an open token and returns the thread's error code read right after
// AdjustTokenPrivileges: that call can succeed without granting anything (1300, not all
// privileges assigned), and only the code tells.
DWORD AdjustPrivilege(HANDLE token, const std::wstring& name, bool enable) {
  LUID luid{};
  if (!LookupPrivilegeValueW(nullptr, name.c_str(), &luid)) return GetLastError();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = luid;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD previousLength = 0;
  AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(previous), &previous, &previousLength);
  return GetLastError();
}

DWORD SetProcessPrivilege(const std::wstring& name, bool enable) {
  TokenHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out())) {
    return GetLastError();
  }
  return AdjustPrivilege(token.get(), name, enable);
}

TBShutdown::ExitWindowsExFn& ExitWindowsExOverride() {
  static TBShutdown::ExitWindowsExFn fn;
  return fn;
}

// A registry text value up to its first terminator; throws when the value is not text.
bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& text) {
  DWORD type = 0;
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) throw fw::EOSError(fw::SysErrorMessage(static_cast<DWORD>(rc)), static_cast<DWORD>(rc));
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw fw::Exception(L"Invalid data type for '" + std::wstring(name) + L"'");
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (rc != ERROR_SUCCESS) throw fw::EOSError(fw::SysErrorMessage(static_cast<DWORD>(rc)), static_cast<DWORD>(rc));
  buffer.resize(buffer.find(L'\0') == std::wstring::npos ? buffer.size() : buffer.find(L'\0'));
  text = buffer;
  return true;
}

}  // namespace

FARPROC GetKernel32Proc(const char* name) {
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
  KeyHandle key;
  bool opened = false;
  for (REGSAM access : accesses) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, access | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS) {
      opened = true;
      break;
    }
  }
  if (!opened) return {};
  try {
    std::wstring folder;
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
  auto upper = [](std::wstring s) {
    if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
  };
  const std::wstring upperText = upper(text);
  for (const Macro& macro : kMacros) {
    const std::wstring name = macro.name;
    size_t at = upperText.find(upper(name));
    if (at == std::wstring::npos) continue;
    std::wstring result = text;
    result.replace(at, name.size(), GetProgramFilesFolder(macro.kind));
    return result;
  }
  wchar_t buffer[MAX_PATH] = {};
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
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

bool TBWindowsInfo::IsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetKernel32Proc("IsWow64Process")));
  if (isWow64Process == nullptr) return false;
  BOOL wow64 = FALSE;
  if (!isWow64Process(GetCurrentProcess(), &wow64)) throw fw::Exception(L"Bad handle");
  return wow64 != FALSE;
}

bool TBPrivileges::SetPrivilege(const std::wstring& name, bool enable) {
  if (PlatformId() != VER_PLATFORM_WIN32_NT) return false;
  DWORD error = SetProcessPrivilege(name, enable);
  if (error == ERROR_SUCCESS) return true;
  throw fw::EOSError(fw::SysErrorMessage(error), error);
}

bool TBShutdown::ExitWindows(UINT flags) {
  // Without the shutdown privilege ExitWindowsEx fails by itself, so a failure here needs no
  // report of its own.
  if (PlatformId() == VER_PLATFORM_WIN32_NT) SetProcessPrivilege(L"SeShutdownPrivilege", true);
  const ExitWindowsExFn& replacement = ExitWindowsExOverride();
  BOOL ok = replacement ? replacement(flags, 0) : ::ExitWindowsEx(flags, 0);
  return ok != FALSE;
}

bool TBShutdown::Reboot(bool gentle) {
  return ExitWindows(gentle ? EWX_REBOOT : EWX_REBOOT | EWX_FORCE);
}

void TBShutdown::SetExitWindowsExForTesting(ExitWindowsExFn fn) {
  ExitWindowsExOverride() = std::move(fn);
}

}  // namespace kx
