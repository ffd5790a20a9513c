// "Backup.ini" beside the program, the default archive names made from its file-name pattern, and
// the batch mode's command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "inifile.h"
#include "wizardstate.h"

namespace kestrelle {

inline constexpr const char* kDefaultFileNamePattern = "<application> <version> - <year>-<month>-<day>.kst";

// Fills FileNamePattern, BackupDir, AppBackupDirs, Monitor and AskForPassword; a missing file is
// created empty and the defaults stand. Nothing raises: failures go to the error log.
void ReadSettings(TWizardState& state);
void ReadSettingsFrom(TWizardState& state, const TPath& iniFile);

// Creates an empty "Backup.ini" in the program folder.
void CreateSettingsFile();
// Raises "Cannot find file Backup.ini with configuration." when the file is missing.
std::unique_ptr<TIniFile> OpenSettingsFile();
void CloseSettingsFile(std::unique_ptr<TIniFile>& iniFile);
// Default when the value is empty or not a whole number; no range check.
int32_t ReadSettingInteger(const std::string& section, const std::string& key, int32_t fallback);

// The pattern with the chosen application, its version, the selected profile and the local date
// and time filled in (see ExpandPattern).
TPath ExpandFileNamePattern(const TWizardState& state, const std::string& pattern);
// For the batch mode, which selects no profile in the list: "<profile>" becomes profileName.
TPath ExpandFileNamePattern(const TWizardState& state, const std::string& pattern, const TPath& profileName);

// What the pattern's tokens stand for.
struct TPatternValues {
  std::string Application;
  std::string Version;
  std::optional<std::string> Profile;  // none: "<profile>" stays, or goes in a restore
  bool Restore = false;
};

struct TPatternClock {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  std::string DayOfWeek;  // long name in the user's locale
};

// Replaces, in this order, <application>, <version>, <profile>, <year>, <month>, <day>, <hour>,
// <minute>, <second>, <millisecond> and <dayOfWeek>, then every "/" by "-". Inserted values have
// \ : * ? " < > | and control characters mapped to "-", and a value made only of dots and blanks
// becomes one "-" per character, so that no value can leave the archive's folder or make the name
// one that Windows refuses; the pattern's own separators stay.
std::string ExpandPattern(std::string_view pattern, const TPatternValues& values, const TPatternClock& clock);
std::string SafeFileNamePart(std::string_view value);

// N in decimal, with a "0" in front when that has one digit.
std::string TwoDigits(uint16_t n);

// The parameters after the program's name, split by the class library's rules.
int ParamCountOf(std::string_view commandLine);
// True when the program was started with exactly one parameter: the batch INI file.
bool IsCommandLineMode();

}  // namespace kestrelle
