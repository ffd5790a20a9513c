// Windows information, environment, privileges and restart of the registry tool library.
#pragma once

#include <windows.h>
// winuser.h's ExitWindows macro would swallow TBShutdown::ExitWindows; the Win32 function it
// stands for is ExitWindowsEx. winbase.h's GetUserName would do the same to
// TBWindowsUser::GetUserName; call GetUserNameW by its own name.
#undef ExitWindows
#undef GetUserName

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

// The system information of the machine itself: GetNativeSystemInfo where kernel32 has it (so a
// 32-bit process on 64-bit Windows sees the 64-bit processor architecture), else GetSystemInfo.
SYSTEM_INFO ReadNativeSystemInfo();

// What the version, edition and service-pack operations are computed from. The process reads it
// once (WindowsVersion()); tests build their own to describe other systems.
struct TWindowsVersion {
  // The basic version query; all 0 or empty when it failed.
  uint32_t PlatformId = 0;  // 0 Win32s, 1 Windows 9x, 2 Windows NT
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;  // only its low 16 bits on Windows 9x
  std::wstring ServicePackText;

  // The extended version query; all 0 or false when it failed.
  bool VersionInfoRead = false;
  uint32_t ServicePackMajor = 0;
  uint32_t ServicePackMinor = 0;
  uint32_t SuiteMask = 0;
  uint32_t ProductType = 0;      // 1 workstation, 2 domain controller, 3 server
  uint32_t ProductInfoType = 0;  // GetProductInfo's product type; 0 when it is missing or failed

  uint16_t ProcessorArchitecture = 0;  // of the machine: 0 x86, 6 Itanium, 9 x64
  bool ServerR2 = false;               // the system metric SM_SERVERR2 is not 0
  bool HotfixQ246009 = false;          // the NT 4 Service Pack 6a hotfix key exists under HKLM
};

// Reads the version record from the system now.
TWindowsVersion ReadVersionInfo();
// The record read once for the life of the process; the start-up code reads it before the
// program's main work, so every later call only reads it.
const TWindowsVersion& WindowsVersion();

enum class TBPlatform { NT = 0, Windows9x = 1, Win32s = 2 };

// The codes of GetWindowsVersionCode, with their fixed numbers; 10 is not used.
enum class TBWindowsVersion : int {
  UnnamedNT = 0,
  NT = 1,  // NT 3.x and 4.0
  Windows2000 = 2,
  XP = 3,
  Unnamed9x = 4,
  Windows95 = 5,
  Windows98 = 6,
  Me = 7,
  Win32s = 8,
  Server2003 = 9,
  Vista = 11,
  Server2003R2 = 12,
  Server2008 = 13,
  // A version without a name of its own: "Windows Version <major>.<minor>".
  Unnamed = 14,
  Windows7 = 15,
  Server2008R2 = 16,
};

// Every operation but IsWow64 is a pure function of a version record, by default the process's.
class TBWindowsInfo {
 public:
  TBWindowsInfo() = delete;
  // Throws fw::Exception "Unknown Platform" for a platform id other than 0, 1 and 2; so does
  // every operation below that depends on the platform kind.
  static TBPlatform GetPlatform(const TWindowsVersion& version = WindowsVersion());
  static uint32_t GetMajorVersion(const TWindowsVersion& version = WindowsVersion());
  static uint32_t GetMinorVersion(const TWindowsVersion& version = WindowsVersion());
  static uint32_t GetBuildNumber(const TWindowsVersion& version = WindowsVersion());
  // The extended query succeeded and the product type is not workstation.
  static bool IsServer(const TWindowsVersion& version = WindowsVersion());
  static TBWindowsVersion GetWindowsVersionCode(const TWindowsVersion& version = WindowsVersion());
  // Empty for the unnamed codes; "Windows Version <major>.<minor>" for Unnamed.
  static std::wstring GetWindowsVersionName(const TWindowsVersion& version = WindowsVersion());
  // Empty when the edition is not known.
  static std::wstring GetWindowsEdition(const TWindowsVersion& version = WindowsVersion());
  static bool IsNT4SP6a(const TWindowsVersion& version = WindowsVersion());
  static std::wstring GetServicePackName(const TWindowsVersion& version = WindowsVersion());
  // One line for reports: name, edition, service pack and build, each after one blank.
  static std::wstring GetWindowsDescription(const TWindowsVersion& version = WindowsVersion());
  // True for a 32-bit process on 64-bit Windows; false where IsWow64Process is missing. Throws
  // fw::Exception "Bad handle" when the call fails.
  static bool IsWow64();
};

class TBWindowsUser {
 public:
  TBWindowsUser() = delete;
  // The name of the user the process runs as; empty when it cannot be read.
  static std::wstring GetUserName();
};

class TBPrivileges {
 public:
  TBPrivileges() = delete;
  // Enables or disables a privilege of the process token. Throws EOSError with the system's
  // message text when the privilege cannot be set (a privilege the token lacks included);
  // false outside the Windows NT family.
  static bool SetPrivilege(const std::wstring& name, bool enable);

  // The privileges that hive work and the restart need.
  static constexpr const wchar_t* Backup = L"SeBackupPrivilege";
  static constexpr const wchar_t* Restore = L"SeRestorePrivilege";
  static constexpr const wchar_t* Shutdown = L"SeShutdownPrivilege";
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
