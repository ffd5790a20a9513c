/*
 * Reads and creates "Backup.ini" in the program folder and builds archive names from the wizard
 * state. ReadSettings uses defaults and an empty new file when the INI is missing.
 * ReadSettingsFrom applies the defaults first and overrides only values that are present and
 * valid, so a partial or unreadable file still leaves usable state. Read failures are logged, not
 * raised, whereas OpenSettingsFile raises. ExpandFileNamePattern collects the application,
 * version, profile and local clock for ExpandPattern.
 */
#include "settings.h"

#include <windows.h>

#include "ansistr.h"
#include "apptypes.h"
#include "errorlog.h"
#include "handleowners.h"
#include "l10n.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

const char* const kSection = "General";

TPath SettingsPath() {
  return GetProgramFolder() + "Backup.ini";
}

bool CreateEmptyFile(const TPath& path) {
  tbase::FileHandle file(
      CreateFileW(path.Wide().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file);
}

void LogQuietly(const char* key) {
  try {
    // Any failure while logging is swallowed as well, so nothing escapes the callers that rely on
    // this.
    WriteErrorLog(L10n().GetText("TForm1", key));
  } catch (...) {
  }
}

void SetDefaultSettings(TWizardState& state) {
  state.FileNamePattern = kDefaultFileNamePattern;
  state.BackupDir.clear();
  for (auto& dir : state.AppBackupDirs) dir.clear();
  state.Monitor = 1;
  state.AskForPassword = true;
}

TPatternClock LocalClock() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  TPatternClock clock;
  clock.Year = now.wYear;
  clock.Month = now.wMonth;
  clock.Day = now.wDay;
  clock.Hour = now.wHour;
  clock.Minute = now.wMinute;
  clock.Second = now.wSecond;
  clock.Millisecond = now.wMilliseconds;
  // The locale numbers its day names from Monday; SYSTEMTIME counts from Sunday.
  wchar_t name[80] = {};
  // Sunday (wDayOfWeek 0) gives (0+6)%7 = 6, that is LOCALE_SDAYNAME7; Monday (1) gives 0, that is
  // LOCALE_SDAYNAME1.
  LCTYPE day = LOCALE_SDAYNAME1 + static_cast<LCTYPE>((now.wDayOfWeek + 6) % 7);
  // If the lookup fails, DayOfWeek stays empty.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, day, name, 80) > 0) clock.DayOfWeek = tbase::WideToUtf8(name);
  return clock;
}

TPatternValues StateValues(const TWizardState& state) {
  TPatternValues values;
  values.Application = AppTypeName(state.AppType);
  if (IsAppType(state.AppType)) values.Version = Programs[state.AppType].Version;
  // Without a selection Profile stays unset.
  if (state.ListBox2.HasSelection()) values.Profile = state.ListBox2.Selected();
  values.Restore = state.Operation == TOperation::Restore;
  return values;
}

}  // namespace

void ReadSettings(TWizardState& state) {
  const TPath path = SettingsPath();
  if (FileExists(path)) {
    ReadSettingsFrom(state, path);
  } else {
    SetDefaultSettings(state);
    CreateSettingsFile();
  }
}

void ReadSettingsFrom(TWizardState& state, const TPath& iniFile) {
  SetDefaultSettings(state);
  try {
    TIniFile ini(iniFile);
    auto value = [&](const char* key) { return tbase::Trim(ini.ReadString(kSection, key, "")); };
    auto folder = [&](const char* key, TPath& field) {
      TPath dir = TPath::FromUtf8(value(key));
      // A folder that does not exist is ignored, and the default empty value stays.
      if (!dir.empty() && DirectoryExists(dir)) field = dir;
    };
    std::string pattern = value("fileformat");
    if (!pattern.empty()) state.FileNamePattern = pattern;
    folder("backupdir", state.BackupDir);
    folder("firefoxdir", state.AppBackupDirs[kAppFirefox]);
    folder("thunderbirddir", state.AppBackupDirs[kAppThunderbird]);
    folder("suitedir", state.AppBackupDirs[kAppMozilla]);
    folder("sunbirddir", state.AppBackupDirs[kAppSunbird]);
    folder("flockdir", state.AppBackupDirs[kAppFlock]);
    folder("netscapedir", state.AppBackupDirs[kAppNetscape]);
    folder("netscapemessdir", state.AppBackupDirs[kAppNetscapeMessenger]);
    folder("spicebirddir", state.AppBackupDirs[kAppSpicebird]);
    folder("songbirddir", state.AppBackupDirs[kAppSongbird]);
    std::string monitor = value("monitor");
    int32_t number = 0;
    // Only a positive whole number replaces the default: "0", "-2" or "abc" leave Monitor at 1.
    if (!monitor.empty() && tbase::TryStrToInt(monitor, number) && number > 0) state.Monitor = number;
    // Only the exact trimmed text "false" turns the prompt off; "False" or any other value keeps
    // it on.
    state.AskForPassword = value("askForPassword") != "false";
  } catch (...) {
    LogQuietly("LANG_BADINIREAD");
  }
}

void CreateSettingsFile() {
  if (!CreateEmptyFile(SettingsPath())) LogQuietly("LANG_BADINIWRITE");
}

std::unique_ptr<TIniFile> OpenSettingsFile() {
  const TPath path = SettingsPath();
  if (!FileExists(path)) throw fw::Exception(L"Cannot find file Backup.ini with configuration.");
  return std::make_unique<TIniFile>(path);
}

void CloseSettingsFile(std::unique_ptr<TIniFile>& iniFile) {
  iniFile.reset();
}

int32_t ReadSettingInteger(const std::string& section, const std::string& key, int32_t fallback) {
  auto ini = OpenSettingsFile();
  // The file is reopened for each call; a missing file raises rather than returning fallback.
  return tbase::StrToIntDef(tbase::Trim(ini->ReadString(section, key, "")), fallback);
}

TPath ExpandFileNamePattern(const TWizardState& state, const std::string& pattern) {
  return TPath::FromUtf8(ExpandPattern(pattern, StateValues(state), LocalClock()));
}

TPath ExpandFileNamePattern(const TWizardState& state, const std::string& pattern, const TPath& profileName) {
  TPatternValues values = StateValues(state);
  // The given name replaces any profile selected in the list.
  values.Profile = profileName.Utf8();
  return TPath::FromUtf8(ExpandPattern(pattern, values, LocalClock()));
}

bool IsCommandLineMode() {
  // Exactly one parameter after the program name counts as batch mode; zero or two do not.
  return ParamCountOf(tbase::WideToUtf8(GetCommandLineW())) == 1;
}

}  // namespace kestrelle
