// A language folder of a test's own: language files it writes, the translation service on that
// folder, and a settings file beside them, all removed when the test ends.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tessatest {

class TLanguageFolder {
 public:
  // files: file name and UTF-8 content (a section named after the language, then key=value
  // lines). The service selects the language called "English".
  explicit TLanguageFolder(const std::vector<std::pair<std::wstring, std::string>>& files);
  ~TLanguageFolder();
  TLanguageFolder(const TLanguageFolder&) = delete;
  TLanguageFolder& operator=(const TLanguageFolder&) = delete;

  // The folder with a trailing backslash.
  std::wstring Folder() const;
  // "info.ini" in the folder, which the program's settings now point to.
  std::wstring SettingsFile() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace tessatest
