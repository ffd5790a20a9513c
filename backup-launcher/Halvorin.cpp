/*
 * Launches KORLU for a registry backup and then prunes old date-named backup folders.
 * SystemContext collects the command line, the module path, a function for today's date, the
 * regional settings and a message-box function into a TLauncherContext, and THalvorin reads the
 * time, the locale and its dialogs only through that context. Run then works in a fixed order:
 * help, refusal of parameters the code page cannot hold, the debug log, the KORLU.INI settings,
 * the date text, and the destination. Fields such as CurrentDateString, DestinationFolder, Days
 * and FormatSettings are filled in that order and read by the later steps, so TodayFolderName,
 * PruneSettings and DestinationIsDateFolder depend on Run having set them first.
 */
#include "Halvorin.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

#include "LauncherText.h"
#include "MemIniFile.h"
#include "codepage.h"
#include "commandline.h"
#include "handleowners.h"
#include "stringrules.h"
#include "utf8codec.h"

namespace halvorin {

namespace {

const char kTitle[] = "HALVORIN registry backup launcher";

// The first six characters, lower-cased: how the switches with a value are recognised.
std::string SwitchPrefix(const std::string& param) {
  // A shorter string is kept whole. "/DAYS:7" gives "/days:", and "/debugger" also gives "/debug".
  return AnsiLowerCase(param.substr(0, 6));
}

std::string QuotedIfBlank(const std::string& s) {
  // Only a blank causes quoting: "my dir" becomes "\"my dir\"".
  return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

}  // namespace

TLauncherContext SystemContext() {
  TLauncherContext c;
  // Read wide and converted without best fit: the system's own ANSI command line has look-alikes
  // in place of what the code page lacks ("Lódz" for "Łódź"), which name another folder. The
  // split sees only ASCII blanks and quotes, which UTF-8 keeps as they are.
  for (const std::string& param : tbase::SplitCommandLine(tbase::WideToUtf8(GetCommandLineW()))) {
    const tbase::AnsiText ansi = tbase::ConvertUtf8ToAnsi(param);
    // Position 0 is skipped here because the module path replaces it below and is judged on its
    // own.
    if (!ansi.exact && !c.Params.empty()) c.InexactParams.push_back(c.Params.size());
    c.Params.push_back(ansi.text);
  }
  std::wstring module(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // A result equal to the buffer size means the path was cut, so the buffer doubles and the call
    // repeats.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  // KORLU.EXE and KORLU.INI are found beside the launcher, through this path.
  const tbase::AnsiText self = tbase::ConvertToAnsi(module);
  // Inserting at the front keeps InexactParams ascending, so Run reports the launcher's own path
  // first.
  if (!self.exact) c.InexactParams.insert(c.InexactParams.begin(), 0);
  if (c.Params.empty()) {
    c.Params.push_back(self.text);
  } else {
    c.Params[0] = self.text;
  }
  // The local time is read on each call, and only the date part is kept, with no time of day.
  c.Today = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return EncodeDate(now.wYear, now.wMonth, now.wDay);
  };
  c.Regional = GetLocaleFormatSettings();
  c.ShowMessageBox = [](const std::string& text, const std::string& caption, unsigned type) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
  };
  return c;
}

THalvorin::THalvorin(TLauncherContext context) : context_(std::move(context)) {
  // This guarantees Params[0], which ReplaceFileName and the default debug folder read.
  if (context_.Params.empty()) context_.Params.emplace_back();
  FormatSettings = context_.Regional;
}

bool THalvorin::IsParamPresent(size_t first, const std::string& text) const {
  const std::string wanted = AnsiUpperCase(text);
  for (size_t i = first; i < context_.Params.size(); ++i) {
    if (AnsiUpperCase(context_.Params[i]) == wanted) return true;
  }
  return false;
}

std::string THalvorin::ReplaceFileName(const std::string& path, const std::string& fileName) {
  const size_t slash = LastDelimiter("\\", path);
  // "C:\tools\halvorin.exe" with "KORLU.INI" gives "C:\tools\KORLU.INI".
  if (slash == std::string::npos) return path + "\\" + fileName;
  return path.substr(0, slash + 1) + fileName;
}

size_t THalvorin::LastComponentLength(const std::string& path) {
  const size_t slash = LastDelimiter("\\", path);
  // Returns 0 both for a path without a backslash and for one that ends in a backslash.
  return slash == std::string::npos ? 0 : path.size() - slash - 1;
}

std::string THalvorin::BoolToText(bool value) {
  return value ? "TRUE" : "FALSE";
}

std::string THalvorin::KorluLogName(const std::string& logFileName) {
  // Only a full stop of the file-name part starts an extension: "C:\logs.d\run" has none.
  const size_t at = LastDelimiter(".\\/:", logFileName);
  if (at == std::string::npos || logFileName[at] != '.') return logFileName + "-KORLU";
  // "C:\logs\run.txt" gives "C:\logs\run-KORLU.txt".
  return logFileName.substr(0, at) + "-KORLU" + logFileName.substr(at);
}

void THalvorin::ReadSettings() {
  const TMemIniFile ini = TMemIniFile::Load(ReplaceFileName(context_.Params[0], "KORLU.INI"), AnsiSameText);
  DateFormat = ini.ReadString("KORLU", "DateFormat", context_.Regional.ShortDateFormat);
  const std::string separator =
      ini.ReadString("KORLU", "DateSeparator", std::string(1, context_.Regional.DateSeparator));
  // An empty value falls back to the regional separator, and anything other than '-' or '.'
  // becomes '-'. So a regional "/" becomes "-".
  DateSeparator = separator.empty() ? context_.Regional.DateSeparator : separator[0];
  if (DateSeparator != '-' && DateSeparator != '.') DateSeparator = '-';
  FormatSettings = context_.Regional;
  // Every "/" in DateFormat is then shown with this separator.
  FormatSettings.DateSeparator = DateSeparator;
}

void THalvorin::ReadDaysOption() {
  Days = 30;
  for (size_t i = 1; i < context_.Params.size(); ++i) {
    const std::string& param = context_.Params[i];
    const std::string prefix = SwitchPrefix(param);
    if (prefix != "-days:" && prefix != "/days:") continue;
    int32_t value = 0;
    // The last days switch wins. A non-number or a value below 1 gives 30, so "/days:0" gives 30.
    Days = tbase::TryStrToInt(std::string_view(param).substr(6), value) && value >= 1 ? value : 30;
  }
}

void THalvorin::InitDebugLog() {
  DebugOn = false;
  KorluDebugFileName.clear();
  for (size_t i = 1; i < context_.Params.size(); ++i) {
    const std::string& param = context_.Params[i];
    const std::string prefix = SwitchPrefix(param);
    if (prefix != "-debug" && prefix != "/debug") continue;
    DebugOn = true;
    // "/debug:C:\x.txt" logs to C:\x.txt and gives KORLU C:\x-KORLU.txt. Without a colon,
    // KorluDebugFileName stays empty and the switch reaches KORLU unchanged.
    if (param.size() > 6 && param[6] == ':') {
      DebugFileName = param.substr(7);
      KorluDebugFileName = KorluLogName(DebugFileName);
    } else {
      const std::string& launcher = context_.Params[0];
      const size_t end = LastDelimiter("\\:", launcher);
      std::string folder = end == std::string::npos ? std::string() : launcher.substr(0, end + 1);
      if (!EndsWithBackslash(folder)) folder += '\\';
      DebugFileName = folder + "HALVNDBG.TXT";
    }
    // The temporary handle is created with CREATE_ALWAYS, which empties an existing log, and it is
    // not kept. If the file cannot be created, DebugLog later opens nothing and logs nothing.
    tbase::FileHandle(CreateFileA(DebugFileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DebugLog(kTitle);
  }
}

void THalvorin::DebugLog(const std::string& line) const {
  if (!DebugOn) return;
  // Each line opens the file, appends and closes it; OPEN_EXISTING needs the file that
  // InitDebugLog made. Failures pass silently.
  tbase::FileHandle file(CreateFileA(DebugFileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool THalvorin::DestinationIsDateFolder() const {
  const size_t length = CurrentDateString.size();
  std::string part;
  // Trailing backslashes are gone by now, so 0 here means there is no backslash and the whole path
  // is the component.
  if (LastComponentLength(DestinationFolder) == 0) {
    part = Join({"\\", std::string_view(DestinationFolder).substr(0, length + 1)});
  } else {
    part = DestinationFolder.substr(LastDelimiter("\\", DestinationFolder), length + 2);
  }
  if (part.size() < length + 1 || part.compare(0, length + 1, "\\" + CurrentDateString) != 0) return false;
  // The last component must begin with the date text, and the next character must not be a digit.
  // With "2024-05-01", the path "d:\bak\2024-05-01a" matches, but "d:\bak\2024-05-012" does not.
  return part.size() == length + 1 || !IsDigit(part[length + 1]);
}

bool THalvorin::TodayFolderExists() const {
  return !TodayFolderName().empty();
}

std::string THalvorin::TodayFolderName() const {
  const size_t length = CurrentDateString.size();
  WIN32_FIND_DATAW entry;
  // DestinationFolder is the parent with its backslash at this point, so the pattern is
  // "parent\date*".
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(DestinationFolder + CurrentDateString) + L"*", entry);
  if (!search) return {};
  std::string found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    // A name that the code page cannot hold is no proof of today's backup: its form here would
    // be the name of another folder. Making one more backup is the safe side.
    std::string name;
    if (const std::string problem = UnusableName(entry.cFileName, name); !problem.empty()) {
      DebugLog("Skipped " + name + ": " + problem);
      continue;
    }
    // The pattern also matches short 8.3 names; only a long name that begins with the date
    // text is a folder of today.
    if (name.size() < length || !AnsiSameText(std::string_view(name).substr(0, length), CurrentDateString)) continue;
    // Only the first qualifying folder is kept; the loop goes on so that the later unusable names
    // are logged.
    if (found.empty() && (name.size() == length || !IsDigit(name[length]))) found = name;
  } while (FindNextFileW(search.get(), &entry));
  return found;
}

uint32_t THalvorin::LaunchBackupProgram() {
  // Params[0] is not passed on, so KORLU receives only the parameters after it.
  std::string commandLine = Join({"\"", ReplaceFileName(context_.Params[0], "KORLU.EXE"), "\""});
  for (size_t i = 1; i < context_.Params.size(); ++i) {
    const std::string& param = context_.Params[i];
    commandLine += ' ';
    // Only the "/debug" form is rewritten to the KORLU log name, and only when a file was named.
    if (SwitchPrefix(param) == "/debug" && !KorluDebugFileName.empty()) {
      commandLine += "/debug:" + QuotedIfBlank(KorluDebugFileName);
    } else {
      commandLine += QuotedIfBlank(param);
    }
  }
  DebugLog("");
  DebugLog("Launching KORLU ...");
  DebugLog("Command line: " + commandLine);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into the command line, so the buffer of a mutable string is passed.
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    context_.ShowMessageBox("Launch KORLU failed!", "Error!", MB_ICONERROR | MB_OK);
    DebugLog("... failure");
    return 1;
  }
  tbase::KernelHandle processHandle(process.hProcess);
  tbase::KernelHandle threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  // Without a code the backup cannot count as made, so nothing is pruned then.
  DWORD code = 1;
  // If GetExitCodeProcess fails, code stays 1 and Run stops before pruning.
  GetExitCodeProcess(process.hProcess, &code);
  DebugLog("KORLU returned with DosExitCode=" + std::to_string(code));
  return code;
}

uint32_t THalvorin::ShowHelp() {
  const char* const lines[] = {
      kTitle,
      "",
      "Uses KORLU to create a registry backup, then if the name of the last folder in",
      "DestinationFolder begins with the current date deletes old folders which have",
      "the same date format from the parent folder, keeping only the most recent",
      "ones from the last 30 days where backups have been created (default), or",
      "the number of days specified by the /days:n switch.",
      "",
      "By default HALVORIN does not create a new backup if one already exists for",
      "the current day. Use the /alwayscreate switch to change this behavior and",
      "have the program always create a new backup.",
      "",
      "Syntax:",
      "",
      "HALVORIN DestinationFolder [sysreg] [curuser] [otherusers]",
      "[/noconfirmdelete] [/noprogresswindow] [/days:n] [/alwayscreate]",
  };
  std::string text;
  for (const char* line : lines) {
    // The pointer comparison leaves the first line without a break; '\r' breaks the lines in the
    // message box.
    if (line != lines[0]) text += '\r';
    text += line;
  }
  context_.ShowMessageBox(text, "Information", MB_ICONINFORMATION | MB_OK);
  return 0;
}

uint32_t THalvorin::RefuseInexactParam(size_t position) {
  std::string text;
  if (position == 0) {
    text =
        "HALVORIN cannot start KORLU from its own folder, because the code page of this system cannot hold the "
        "folder's name exactly:";
  } else {
    // Position 1 is the destination folder; higher positions are other switches or parts.
    text = Join({"HALVORIN cannot hand ", position == 1 ? "the destination folder" : "this parameter",
                 " to KORLU exactly, because the code page of this system cannot hold it:"});
  }
  text += Join({"\r\r", context_.Params[position],
                "\r\r\"?\" stands for what the code page lacks. Nothing was started or deleted."});
  context_.ShowMessageBox(text, "Error!", MB_ICONERROR | MB_OK);
  return 1;
}

std::string THalvorin::ShownDateFormat() const {
  if (!DateFormat.empty()) return DateFormat;
  return context_.Regional.ShortDateFormat + " (the regional short date format, which an empty DateFormat stands for)";
}

std::string THalvorin::DateFormatLines() const {
  return Join({"\r\rDateFormat=", ShownDateFormat(),
               "\r\r(from KORLU.INI, or the regional short date format when KORLU.INI gives none)."});
}

uint32_t THalvorin::RefuseEmptyDate() {
  context_.ShowMessageBox(
      Join({"HALVORIN cannot tell today's backup folder from any other folder, because the date format gives no "
            "date text:",
            DateFormatLines(), " Nothing was started or deleted."}),
      "Error!", MB_ICONERROR | MB_OK);
  DebugLog("The date format gives no date text; nothing started");
  return 1;
}

uint32_t THalvorin::RefuseDatelessFormat() {
  context_.ShowMessageBox(
      Join({"HALVORIN would give today's backup folder the same name every day, because the date format names no "
            "day, month or year:",
            DateFormatLines(), " After the first backup no other would be made. Nothing was started or deleted."}),
      "Error!", MB_ICONERROR | MB_OK);
  DebugLog("The date format names no day, month or year; nothing started");
  return 1;
}

uint32_t THalvorin::RefuseRepeatedName(const TRepeatedName& repeated, const TDateFormatter& formatter) {
  const TShownParts parts = formatter.ShownParts();
  std::vector<std::string_view> missing;
  if (!parts.DayOfMonth) missing.emplace_back("the day of the month");
  if (!parts.Month) missing.emplace_back("the month");
  if (parts.YearDigits == 0) missing.emplace_back("the year");
  if (parts.YearDigits == 2) missing.emplace_back("the first two digits of the year");
  // This gives "1 day" and, for example, "3 days".
  const auto count = [](int64_t n) { return std::to_string(n) + (n == 1 ? " day" : " days"); };
  // The date values are whole days, so the difference is the count of days.
  const auto gap = static_cast<int64_t>(repeated.Days.Later - repeated.Days.Earlier);
  std::string reason;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Three parts read as "lacks the day of the month, the month and the year"; two are joined
    // with " and ".
    reason += Join({i == 0 ? "lacks " : i + 1 == missing.size() ? " and " : ", ", missing[i]});
  }
  if (reason.empty()) reason = "gives two days " + count(gap) + " apart one name";
  // The default settings give a fixed yyyy-mm-dd text whatever the user's locale is.
  const TFormatSettings iso;
  const std::string earlier = FormatDateTime("yyyy-mm-dd", repeated.Days.Earlier, iso);
  const std::string later = FormatDateTime("yyyy-mm-dd", repeated.Days.Later, iso);
  const std::string most = std::to_string(repeated.MostDays);
  context_.ShowMessageBox(
      Join({"HALVORIN cannot tell its backup folders apart, because the date format ", reason, ":", DateFormatLines(),
            " It names ", later, " as it names ", earlier, ", ", count(gap), " earlier: \"",
            formatter.Format(repeated.Days.Later), "\". With /days:", std::to_string(Days),
            " an old folder would come to bear today's name and pass for today's backup, and no backup would be made. ",
            repeated.MostDays == 0
                ? "This format cannot keep even one day"
                : Join({"This format keeps at most ", count(repeated.MostDays), " (/days:", most, ")"}),
            missing.empty() ? "."
                            : "; with the day, the month and the four-digit year (such as yyyy-mm-dd) any number "
                              "of days can be kept.",
            " Nothing was started or deleted."}),
      "Error!", MB_ICONERROR | MB_OK);
  DebugLog(Join({"The date format names ", later, " as it names ", earlier, ": it keeps at most ",
                 count(repeated.MostDays), ", not ", std::to_string(Days), "; nothing started"}));
  return 1;
}

uint32_t THalvorin::Run() {
  // Help is searched from index 1, so "?" given as the destination also shows help.
  if (IsParamPresent(1, "/?") || IsParamPresent(1, "-?") || IsParamPresent(1, "?")) return ShowHelp();
  if (context_.Params.size() < 2 || context_.Params[1].empty()) {
    const int answer = context_.ShowMessageBox(
        "HALVORIN is a command line utility.\r\rClick \"OK\" for help on the program's options.", "Information",
        MB_OKCANCEL | MB_ICONEXCLAMATION);
    // Cancel ends with 0 and nothing runs.
    return answer == IDOK ? ShowHelp() : 0;
  }
  // Every parameter reaches KORLU, which can get no more than the code page holds (a program
  // that reads its command line as ANSI text gets the system's look-alikes), and the debug log
  // would be created under another name. The destination could not be pruned where KORLU wrote.
  if (!context_.InexactParams.empty()) return RefuseInexactParam(context_.InexactParams.front());

  InitDebugLog();
  DebugLog("");
  // The search starts at index 2, so the destination in position 1 is never read as a switch.
  AlwaysCreate = IsParamPresent(2, "/alwayscreate") || IsParamPresent(2, "-alwayscreate");
  DebugLog("AlwaysCreate: " + BoolToText(AlwaysCreate));
  ReadSettings();
  DebugLog("DateFormat: " + ShownDateFormat());
  DebugLog(std::string("DateSeparator: ") + DateSeparator);

  // Lower-casing matches the lower-cased date text. This makes the comparisons in
  // DestinationIsDateFolder and the "#date#" search exact.
  DestinationFolder = WithoutTrailingBackslashes(AnsiLowerCase(context_.Params[1]));
  Today = context_.Today();
  const TDateFormatter formatter(DateFormat, FormatSettings);
  CurrentDateString = AnsiLowerCase(formatter.Format(Today));
  DebugLog("CurrentDateString: " + CurrentDateString);
  if (CurrentDateString.empty()) return RefuseEmptyDate();
  // Today's folder would stand for every day's: the first backup would be the last one.
  if (!formatter.NamesDatePart()) return RefuseDatelessFormat();
  const std::string placeholder = "#date#";
  for (size_t at = DestinationFolder.find(placeholder); at != std::string::npos;
       at = DestinationFolder.find(placeholder, at + CurrentDateString.size())) {
    DestinationFolder.replace(at, placeholder.size(), CurrentDateString);
  }
  DebugLog("DestinationFolder: " + DestinationFolder);
  ReadDaysOption();
  DebugLog("Days: " + std::to_string(Days));

  if (DestinationIsDateFolder()) {
    const size_t slash = LastDelimiter("\\", DestinationFolder);
    // "d:\bak\2024-05-01" becomes "d:\bak\". With no backslash it becomes empty, and the search
    // then runs in the current folder.
    DestinationFolder.resize(slash == std::string::npos ? 0 : slash + 1);
    // Checked before anything starts, with or without /alwayscreate: a folder that the pruning
    // misreads is never deleted, and it comes to bear today's name one day.
    if (const auto repeated = RepeatedDateName(PruneSettings())) {
      return RefuseRepeatedName(*repeated, formatter);
    }
    // Even a folder that a failed run of KORLU left counts as today's backup, as it always has;
    // the log says which one.
    if (const std::string today = AlwaysCreate ? std::string() : TodayFolderName(); today.empty()) {
      // Pruning follows only when KORLU returns 0.
      if (const uint32_t code = LaunchBackupProgram(); code != 0) return code;
      PruneDateFolders();
    } else {
      DebugLog("");
      DebugLog("Today's folder " + DestinationFolder + today + " exists, no backup started");
    }
  } else {
    // A destination that is not a date folder gets a backup but no pruning.
    if (const uint32_t code = LaunchBackupProgram(); code != 0) return code;
  }
  DebugLog("");
  DebugLog("HALVORIN finished");
  return 0;
}

TPruneSettings THalvorin::PruneSettings() const {
  // The values are taken when it is called, so Run calls it only after DestinationFolder has been
  // cut to the parent.
  return TPruneSettings{DestinationFolder, Today, DateFormat, FormatSettings, Days};
}

void THalvorin::PruneDateFolders() {
  // The pruner's log lines go to this launcher's debug log.
  TDateFolderPruner(PruneSettings(), [this](const std::string& line) { DebugLog(line); }).PruneDateFolders();
}

void THalvorin::DeleteFolderTree(const std::string& folder) const {
  halvorin::DeleteFolderTree(folder, [this](const std::string& line) { DebugLog(line); });
}

bool THalvorin::FolderExists(const std::string& path) {
  return halvorin::FolderExists(path);
}

}  // namespace halvorin
