/*
 * Each fixture makes its own language folder, starts the global translation service on it with
 * English selected, and points the settings at an info.ini inside; the destructor clears both
 * globals before deleting the folder.
 */
#include "language_fixture.h"

#include <fstream>

#include "Brenmoor_Multilanguage.h"
#include "unitSettings.h"

namespace tessatest {

TLanguageFolder::TLanguageFolder(const std::vector<std::pair<std::wstring, std::string>>& files) {
  // The process id and this counter keep folder names apart both between test processes and
  // between fixtures made one after another in one run.
  static int counter = 0;
  folder_ = std::filesystem::current_path() /
            (L"languages_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter));
  std::filesystem::create_directories(folder_);
  for (const auto& [name, content] : files) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  kx::MultiLang = std::make_unique<kx::TMultiLang>(Folder());
  kx::MultiLang->SelectLanguageByName(L"English");
  tessa::SetSettingsFile(SettingsFile());
}

TLanguageFolder::~TLanguageFolder() {
  tessa::SetSettingsFile(L"");
  kx::MultiLang.reset();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

std::wstring TLanguageFolder::Folder() const {
  return folder_.wstring() + L"\\";
}

std::wstring TLanguageFolder::SettingsFile() const {
  return (folder_ / L"info.ini").wstring();
}

}  // namespace tessatest
