// The settings file "info.ini" beside the program: four switches, the overview of the last
// defragmentation and the selected language. Every read and write opens the file anew; nothing is
// cached, and no lock guards it (only the window thread uses it).
#pragma once

#include <cstdint>
#include <string>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_Multilanguage.h"

namespace tessa {

inline constexpr wchar_t kSectionOptions[] = L"Options";
inline constexpr wchar_t kSectionBackups[] = L"Backups";
inline constexpr wchar_t kSectionOverview[] = L"Overview";
inline constexpr wchar_t kSectionLanguage[] = L"Language";
inline constexpr wchar_t kKeyRegistryFiles[] = L"RegistryFiles";
inline constexpr wchar_t kKeyRestorePoint[] = L"RestorePoint";
inline constexpr wchar_t kKeyLastDefrag[] = L"LastDefrag";
inline constexpr wchar_t kKeySizeDifference[] = L"SizeDifference";
inline constexpr wchar_t kKeyPercent[] = L"Percent";
inline constexpr wchar_t kKeyLanguage[] = L"Language";

// The file in use: kx::TBApplicationPaths::GetSettingsFile() unless pointed elsewhere (tests).
std::wstring SettingsFile();
// An empty path returns to the file beside the program.
void SetSettingsFile(const std::wstring& path);

// Missing keys, a missing file and texts that are not integers read as false. A write that Windows
// refuses throws kx::EIniFileException "Unable to write to <file>".
bool ReadAutoUpdate();
void WriteAutoUpdate(bool value);
bool ReadNeedRestart();
void WriteNeedRestart(bool value);
bool ReadKeepRegistryFiles();
void WriteKeepRegistryFiles(bool value);
bool ReadRestorePoint();
void WriteRestorePoint(bool value);

struct TOverview {
  std::wstring LastDefrag;
  std::wstring SizeDifference;
  std::wstring Percent;
};

// Each missing key gives the default (the translated "LNEVERUSED"); a key that is present but
// empty reads as empty.
TOverview ReadOverview(const std::wstring& neverUsed);
// "LastDefrag" (the "c" format of the time given), then "SizeDifference", then "Percent".
void WriteOverview(kx::TDateTime when, const std::wstring& sizeDifference, const std::wstring& percent);
// The size saved, as the results page shows it: the saved bytes as whole kilobytes.
std::wstring SizeDifferenceText(int64_t currentSize, int64_t newSize);
// The share of the current size that defragmentation saved: 100 minus the new size's whole
// percentage of it, followed by "%".
std::wstring PercentSavedText(int64_t currentSize, int64_t newSize);

// The stored language file path, as stored (empty when none). The whole file is loaded in the
// ANSI code page; a file that exists but cannot be opened throws fw::EInOutError.
std::wstring ReadLanguage();
// Rewrites the whole file in the ANSI code page with the new language path; every other section
// and key stays. A failure throws fw::EInOutError "Cannot create file ...".
void WriteLanguage(const std::wstring& languageFilePath);

// The language at program start: the stored file when one is stored and still listed, otherwise
// the language called "English". The stored value is never changed here.
void SelectStartLanguage(kx::TMultiLang& multiLang);

}  // namespace tessa
