// Stateless file, folder, drive and size operations of the registry tool library.
//
// The registry defragmenter is a 32-bit program that also runs on 64-bit Windows, where the
// system redirects a 32-bit process's accesses below the system folder. The X64 classes repeat
// their test or action with that redirection switched off for the calling thread, and always
// switch it on again afterwards.
#pragma once

// <windows.h> defines DeleteFile as a macro for DeleteFileW, which would rename
// TBFilesX64::DeleteFile in some translation units and not in others. Including it here first
// and dropping the macro keeps the name the same everywhere; call DeleteFileW by its own name.
#include <windows.h>
#undef DeleteFile

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

// Part of total in percent, rounded half to even; 0 when total is 0.
int32_t PercentOf(int64_t part, int64_t total);

class TBX64Redirection {
public:
  TBX64Redirection() = delete;
  // Switches WOW64 file-system redirection of the calling thread off (true) or on (false).
  // True when nothing failed; on 32-bit Windows, where the exports are missing, does nothing.
  static bool SetDisabled(bool disabled);

  // The two kernel32 exports that switch redirection, as SetDisabled finds them; an empty
  // function stands for a missing export. A 64-bit test process cannot watch redirection, so
  // tests install a lookup that returns recording doubles.
  struct Exports {
    std::function<int(void** oldValue)> disable;      // Wow64DisableWow64FsRedirection
    std::function<int(unsigned char enable)> enable;  // Wow64EnableWow64FsRedirection
  };
  using ExportLookupFn = std::function<Exports()>;
  // Pass an empty function to restore the lookup in kernel32.
  static void SetExportLookupForTesting(ExportLookupFn lookup);

  // Switches redirection of the calling thread off for the lifetime of the guard, and on again
  // however the scope ends.
  class TOff {
  public:
    TOff() { SetDisabled(true); }
    ~TOff() { SetDisabled(false); }
    TOff(const TOff&) = delete;
    TOff& operator=(const TOff&) = delete;
  };
};

class TBFiles {
public:
  TBFiles() = delete;
  static bool FileExists(const std::wstring& path);
  // Size of the first entry that a directory search for the full path finds (0 for a folder),
  // -1 when none.
  static int64_t GetFileSize(const std::wstring& path);
};

class TBFilesX64 {
public:
  TBFilesX64() = delete;
  static bool FileExists(const std::wstring& path);
  static bool DeleteFile(const std::wstring& path);
  static int64_t GetFileSize(const std::wstring& path);
};

class TBDirectories {
public:
  TBDirectories() = delete;
  // Creates one folder level when missing; true when the folder exists afterwards. When the
  // folder cannot be created, throws EInOutError carrying the system error code.
  static bool MakeDirectory(const std::wstring& path);
  static bool DirectoryExists(const std::wstring& path);
};

class TBDirectoriesX64 {
public:
  TBDirectoriesX64() = delete;
  static bool DirectoryExists(const std::wstring& path);
};

class TBDrives {
public:
  TBDrives() = delete;
  // Roots of all logical drives, such as "C:\", in the order Windows lists them.
  static void GetDriveList(std::vector<std::wstring>& list);
  // Device path behind the drive named by the first two characters ("C:"); empty on failure.
  static std::wstring GetDosDevice(const std::wstring& drive);
};

class TBConversionSize {
public:
  TBConversionSize() = delete;
  // Whole kilobytes with the user's thousands separator and " KB".
  static std::wstring BytesToKB(int64_t bytes);
};

}  // namespace kx
