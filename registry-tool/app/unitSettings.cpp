/*
 * Reads and writes the program's settings file. Its path is resolved by SettingsFile on every
 * call: the override set through SetSettingsFile, or the application's settings file while the
 * override is empty. The switches go through kx::IniReadBool and IniWriteBool, the overview
 * through a direct TIniFile, and the language through a TMemIniFile loaded in the ANSI code page
 * and written back with UpdateFile. SelectStartLanguage reads the stored language and falls back
 * to English.
 */
#include "unitSettings.h"

#include "kx_fad.h"
#include "kx_ini.h"
#include "kx_paths.h"
#include "stringrules.h"
#include "unitConsts.h"

namespace tessa {

namespace {

std::wstring& SettingsPathOverride() {
  // Function-local static, created on first use and empty until SetSettingsFile fills it; every
  // caller shares this one string.
  static std::wstring path;
  return path;
}

}  // namespace

std::wstring SettingsFile() {
  const std::wstring& path = SettingsPathOverride();
  return path.empty() ? kx::TBApplicationPaths::GetSettingsFile() : path;
}

void SetSettingsFile(const std::wstring& path) {
  SettingsPathOverride() = path;
}

bool ReadAutoUpdate() {
  return kx::IniReadBool(SettingsFile(), kSectionOptions, KeyAutoUpdate);
}
void WriteAutoUpdate(bool value) {
  kx::IniWriteBool(SettingsFile(), kSectionOptions, KeyAutoUpdate, value);
}
bool ReadNeedRestart() {
  return kx::IniReadBool(SettingsFile(), kSectionOptions, KeyNeedRestart);
}
void WriteNeedRestart(bool value) {
  kx::IniWriteBool(SettingsFile(), kSectionOptions, KeyNeedRestart, value);
}
bool ReadKeepRegistryFiles() {
  return kx::IniReadBool(SettingsFile(), kSectionBackups, kKeyRegistryFiles);
}
void WriteKeepRegistryFiles(bool value) {
  kx::IniWriteBool(SettingsFile(), kSectionBackups, kKeyRegistryFiles, value);
}
bool ReadRestorePoint() {
  return kx::IniReadBool(SettingsFile(), kSectionBackups, kKeyRestorePoint);
}
void WriteRestorePoint(bool value) {
  kx::IniWriteBool(SettingsFile(), kSectionBackups, kKeyRestorePoint, value);
}

TOverview ReadOverview(const std::wstring& neverUsed) {
  kx::TIniFile ini(SettingsFile());
  // Each of the three keys falls back to the same neverUsed text on its own.
  return {ini.ReadString(kSectionOverview, kKeyLastDefrag, neverUsed),
          ini.ReadString(kSectionOverview, kKeySizeDifference, neverUsed),
          ini.ReadString(kSectionOverview, kKeyPercent, neverUsed)};
}

void WriteOverview(kx::TDateTime when, const std::wstring& sizeDifference, const std::wstring& percent) {
  kx::TIniFile ini(SettingsFile());
  // The time is stored as DateTimeToStr text, so ReadOverview returns it as text, not as a date.
  ini.WriteString(kSectionOverview, kKeyLastDefrag, kx::DateTimeToStr(when));
  ini.WriteString(kSectionOverview, kKeySizeDifference, sizeDifference);
  ini.WriteString(kSectionOverview, kKeyPercent, percent);
}

std::wstring SizeDifferenceText(int64_t currentSize, int64_t newSize) {
  // Before minus after, in bytes, formatted by BytesToKB: 3,145,728 and 2,097,152 bytes give the
  // text for 1,048,576 bytes.
  return kx::TBConversionSize::BytesToKB(currentSize - newSize);
}

std::wstring PercentSavedText(int64_t currentSize, int64_t newSize) {
  // If PercentOf yields 80 for the new size against the current one, the text is "20%".
  return std::to_wstring(100 - kx::PercentOf(newSize, currentSize)) + L"%";
}

std::wstring ReadLanguage() {
  return kx::TMemIniFile(SettingsFile(), kx::TEncoding::Ansi).ReadString(kSectionLanguage, kKeyLanguage, L"");
}

void WriteLanguage(const std::wstring& languageFilePath) {
  kx::TMemIniFile ini(SettingsFile(), kx::TEncoding::Ansi);
  ini.WriteString(kSectionLanguage, kKeyLanguage, languageFilePath);
  // The edit exists only in memory until UpdateFile rewrites the file.
  ini.UpdateFile();
}

void SelectStartLanguage(kx::TMultiLang& multiLang) {
  std::wstring stored = ReadLanguage();
  // A blank or whitespace-only stored value is not tried as a file.
  if (!tbase::Trim(stored).empty()) multiLang.SelectLanguageByFile(stored);
  // A stored language whose file is gone would leave every text reading "Language Not Found"
  // although English is there.
  if (multiLang.GetLanguageName().empty()) multiLang.SelectLanguageByName(L"English");
}

}  // namespace tessa
