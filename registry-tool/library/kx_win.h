// Windows information, environment, privileges and restart of the registry tool library.
#pragma once

#include <windows.h>
// winuser.h's ExitWindows macro would swallow TBShutdown::ExitWindows; the Win32 function it
// stands for is ExitWindowsEx.
#undef ExitWindows

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// The export of the already loaded "kernel32.dll"; nullptr when missing. Nothing is loaded.
FARPROC GetKernel32Proc(const char* name);

// A Program Files or Common Files folder from the registry (kind 0-3), with a trailing
// backslash; empty when the key cannot be opened or the value is not text.
std::wstring GetProgramFilesFolder(int kind);

class TBWindowsEnvironment {
public:
  TBWindowsEnvironment() = delete;
  // Replaces the first Program Files macro found, or else expands environment variables.
  static std::wstring ExpandPathMacros(const std::wstring& text);
};

class TBWindowsFolders {
public:
  TBWindowsFolders() = delete;
  // The Windows folder with a trailing backslash; empty on failure.
  static std::wstring GetWindowsFolder();
};

class TBWindowsInfo {
public:
  TBWindowsInfo() = delete;
  // True for a 32-bit process on 64-bit Windows.
  static bool IsWow64();
};

class TBPrivileges {
public:
  TBPrivileges() = delete;
  // Enables or disables a privilege of the process token. Throws EOSError with the system's
  // message text when the privilege cannot be set (a privilege the token lacks included);
  // false outside the Windows NT family.
  static bool SetPrivilege(const std::wstring& name, bool enable);
};

class TBShutdown {
public:
  TBShutdown() = delete;
  // Enables the shutdown privilege (failures ignored) and calls ExitWindowsEx.
  static bool ExitWindows(UINT flags);
  // EWX_REBOOT when gentle, EWX_REBOOT | EWX_FORCE otherwise.
  static bool Reboot(bool gentle);

  // Tests replace the call that ends the session: under Wine it kills every process of the
  // prefix, the caller included. Pass an empty function to restore the real call.
  using ExitWindowsExFn = std::function<BOOL(UINT flags, DWORD reason)>;
  static void SetExitWindowsExForTesting(ExitWindowsExFn fn);
};

}  // namespace kx
