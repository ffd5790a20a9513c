// The registry defragmenter's own folders and settings file.
#pragma once

#include <string>

namespace kx {

class TBApplicationPaths {
public:
  TBApplicationPaths() = delete;
  // Folder of the program file, with a trailing backslash.
  static std::wstring GetApplicationFolder();
  // Application folder followed by "Temp\"; created when missing (a creation error reaches the
  // caller).
  static std::wstring GetTempFolder();
  // Application folder followed by "info.ini".
  static std::wstring GetSettingsFile();
};

}  // namespace kx
