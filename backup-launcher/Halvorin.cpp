#include "Halvorin.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

#include "MemIniFile.h"
#include "codepage.h"
#include "commandline.h"
#include "handleowners.h"
#include "stringrules.h"
#include "utf8codec.h"

namespace halvorin {

namespace {

const char kTitle[] = "HALVORIN registry backup launcher";

// An empty owner when nothing matches the pattern.
tbase::FindHandle FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry) {
  return tbase::FindHandle(FindFirstFileW(pattern.c_str(), &entry));
}

std::string AnsiLowerCase(std::string s) {
  if (!s.empty()) CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::string AnsiUpperCase(std::string s) {
  if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Position of the last character of s that is one of delimiters, skipping the second bytes of
// double-byte characters, which may have a backslash's code; npos when there is none.
size_t LastDelimiter(std::string_view delimiters, const std::string& s) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (delimiters.find(s[i]) != std::string_view::npos) found = i;
  }
  return found;
}

bool EndsWithBackslash(const std::string& s) {
  return !s.empty() && LastDelimiter("\\", s) == s.size() - 1;
}

// Texts joined by appending: GCC 12 at -O3 misreads "literal" + temporary as an overlapping copy.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The first six characters, lower-cased: how the switches with a value are recognised.
std::string SwitchPrefix(const std::string& param) {
  return AnsiLowerCase(param.substr(0, 6));
}

std::string QuotedIfBlank(const std::string& s) {
  return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

TFormatSettings LowerCased(TFormatSettings s) {
  for (std::string* text : {&s.ShortDateFormat, &s.LongDateFormat, &s.ShortTimeFormat, &s.LongTimeFormat,
                            &s.TimeAMString, &s.TimePMString, &s.EraName}) {
    *text = AnsiLowerCase(*text);
  }
  for (auto& name : s.ShortMonthNames) name = AnsiLowerCase(name);
  for (auto& name : s.LongMonthNames) name = AnsiLowerCase(name);
  for (auto& name : s.ShortDayNames) name = AnsiLowerCase(name);
  for (auto& name : s.LongDayNames) name = AnsiLowerCase(name);
  s.DateSeparator = AnsiLowerCase(std::string(1, s.DateSeparator))[0];
  s.TimeSeparator = AnsiLowerCase(std::string(1, s.TimeSeparator))[0];
  return s;
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsDotName(const std::wstring& name) {
  return name == L"." || name == L"..";
}

// Marks what the handle was opened on for deletion; it goes when the handle closes.
void DeleteByHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Deletes a junction or symbolic link itself. The handle is opened on the link and checked to be
// it before the deletion: a system that follows the link anyway must not delete the target
// instead (Wine's RemoveDirectory on a link to an empty folder removes that folder).
void RemoveLink(const std::wstring& path) {
  tbase::FileHandle link(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!link) return;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &info, sizeof info)) return;
  if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return;
  DeleteByHandle(link.get());
}

struct TListedEntry {
  std::wstring name;
  DWORD attributes;
};

// The entries of an open folder, read through its handle before any of them is deleted.
std::vector<TListedEntry> ListThroughHandle(HANDLE folder) {
  std::vector<TListedEntry> entries;
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
    kind = FileFullDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + at);
      entries.push_back({std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)), info->FileAttributes});
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  return entries;
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

// Why a name that a directory search gave cannot be used, or empty when it can; ansi receives its
// form in the code page, with "?" for what the code page lacks. The launcher works with names in
// the code page, and a name it cannot hold would become another name: the system's own
// conversion puts in look-alikes, so that full-width reverse solidi and full stops lead out of
// the folder. What the system takes for a separator or a wildcard is no part of a name either.
std::string UnusableName(const std::wstring& name, std::string& ansi) {
  const tbase::AnsiText converted = tbase::ConvertToAnsi(name);
  ansi = converted.text;
  if (!converted.exact) return "the code page cannot hold its name exactly";
  if (name.find_first_of(L"\\/:*?") != std::wstring::npos) return "its name holds \\, /, :, * or ?";
  return {};
}

// Whether folder (ending in a backslash) followed by name is the entry of that name directly in
// folder. The system's path rules resolve "." and "..", and drop dots and blanks at the end of a
// name, so that a listed name may address some other entry.
bool NamesEntryIn(const std::wstring& folder, const std::wstring& name) {
  const std::wstring parent = FullPath(folder);
  return !parent.empty() && parent.back() == L'\\' && FullPath(folder + name) == parent + name;
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (path.size() > 3 && EndsWithBackslash(path)) path.pop_back();
  return path;
}

}  // namespace

TLauncherContext SystemContext() {
  TLauncherContext c;
  // Read wide and converted without best fit: the system's own ANSI command line has look-alikes
  // in place of what the code page lacks ("Lódz" for "Łódź"), which name another folder. The
  // split sees only ASCII blanks and quotes, which UTF-8 keeps as they are.
  for (const std::string& param : tbase::SplitCommandLine(tbase::WideToUtf8(GetCommandLineW()))) {
    const tbase::AnsiText ansi = tbase::ConvertUtf8ToAnsi(param);
    if (!ansi.exact && !c.Params.empty()) c.InexactParams.push_back(c.Params.size());
    c.Params.push_back(ansi.text);
  }
  std::wstring module(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  // KORLU.EXE and KORLU.INI are found beside the launcher, through this path.
  const tbase::AnsiText self = tbase::ConvertToAnsi(module);
  if (!self.exact) c.InexactParams.insert(c.InexactParams.begin(), 0);
  if (c.Params.empty()) {
    c.Params.push_back(self.text);
  } else {
    c.Params[0] = self.text;
  }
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
  if (slash == std::string::npos) return path + "\\" + fileName;
  return path.substr(0, slash + 1) + fileName;
}

size_t THalvorin::LastComponentLength(const std::string& path) {
  const size_t slash = LastDelimiter("\\", path);
  return slash == std::string::npos ? 0 : path.size() - slash - 1;
}

std::string THalvorin::BoolToText(bool value) {
  return value ? "TRUE" : "FALSE";
}

std::string THalvorin::KorluLogName(const std::string& logFileName) {
  // Only a full stop of the file-name part starts an extension: "C:\logs.d\run" has none.
  const size_t at = LastDelimiter(".\\/:", logFileName);
  if (at == std::string::npos || logFileName[at] != '.') return logFileName + "-KORLU";
  return logFileName.substr(0, at) + "-KORLU" + logFileName.substr(at);
}

void THalvorin::ReadSettings() {
  const TMemIniFile ini = TMemIniFile::Load(ReplaceFileName(context_.Params[0], "KORLU.INI"), AnsiSameText);
  DateFormat = ini.ReadString("KORLU", "DateFormat", context_.Regional.ShortDateFormat);
  const std::string separator =
      ini.ReadString("KORLU", "DateSeparator", std::string(1, context_.Regional.DateSeparator));
  DateSeparator = separator.empty() ? context_.Regional.DateSeparator : separator[0];
  if (DateSeparator != '-' && DateSeparator != '.') DateSeparator = '-';
  FormatSettings = context_.Regional;
  FormatSettings.DateSeparator = DateSeparator;
}

void THalvorin::ReadDaysOption() {
  Days = 30;
  for (size_t i = 1; i < context_.Params.size(); ++i) {
    const std::string& param = context_.Params[i];
    const std::string prefix = SwitchPrefix(param);
    if (prefix != "-days:" && prefix != "/days:") continue;
    int32_t value = 0;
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
    tbase::FileHandle(CreateFileA(DebugFileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DebugLog(kTitle);
  }
}

void THalvorin::DebugLog(const std::string& line) const {
  if (!DebugOn) return;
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
  if (LastComponentLength(DestinationFolder) == 0) {
    part = Join({"\\", std::string_view(DestinationFolder).substr(0, length + 1)});
  } else {
    part = DestinationFolder.substr(LastDelimiter("\\", DestinationFolder), length + 2);
  }
  if (part.size() < length + 1 || part.compare(0, length + 1, "\\" + CurrentDateString) != 0) return false;
  return part.size() == length + 1 || !IsDigit(part[length + 1]);
}

bool THalvorin::TodayFolderExists() const {
  const size_t length = CurrentDateString.size();
  WIN32_FIND_DATAW entry;
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(DestinationFolder + CurrentDateString) + L"*", entry);
  if (!search) return false;
  bool found = false;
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
    if (name.size() == length || !IsDigit(name[length])) found = true;
  } while (FindNextFileW(search.get(), &entry));
  return found;
}

uint32_t THalvorin::LaunchBackupProgram() {
  std::string commandLine = Join({"\"", ReplaceFileName(context_.Params[0], "KORLU.EXE"), "\""});
  for (size_t i = 1; i < context_.Params.size(); ++i) {
    const std::string& param = context_.Params[i];
    commandLine += ' ';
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
    text = Join({"HALVORIN cannot hand ", position == 1 ? "the destination folder" : "this parameter",
                 " to KORLU exactly, because the code page of this system cannot hold it:"});
  }
  text += Join({"\r\r", context_.Params[position],
                "\r\r\"?\" stands for what the code page lacks. Nothing was started or deleted."});
  context_.ShowMessageBox(text, "Error!", MB_ICONERROR | MB_OK);
  return 1;
}

uint32_t THalvorin::Run() {
  if (IsParamPresent(1, "/?") || IsParamPresent(1, "-?") || IsParamPresent(1, "?")) return ShowHelp();
  if (context_.Params.size() < 2 || context_.Params[1].empty()) {
    const int answer = context_.ShowMessageBox(
        "HALVORIN is a command line utility.\r\rClick \"OK\" for help on the program's options.", "Information",
        MB_OKCANCEL | MB_ICONEXCLAMATION);
    return answer == IDOK ? ShowHelp() : 0;
  }
  // Every parameter reaches KORLU, which can get no more than the code page holds (a program
  // that reads its command line as ANSI text gets the system's look-alikes), and the debug log
  // would be created under another name. The destination could not be pruned where KORLU wrote.
  if (!context_.InexactParams.empty()) return RefuseInexactParam(context_.InexactParams.front());

  InitDebugLog();
  DebugLog("");
  AlwaysCreate = IsParamPresent(2, "/alwayscreate") || IsParamPresent(2, "-alwayscreate");
  DebugLog("AlwaysCreate: " + BoolToText(AlwaysCreate));
  ReadSettings();
  DebugLog("DateFormat: " + DateFormat);
  DebugLog(std::string("DateSeparator: ") + DateSeparator);

  DestinationFolder = WithoutTrailingBackslashes(AnsiLowerCase(context_.Params[1]));
  Today = context_.Today();
  CurrentDateString = AnsiLowerCase(TDateFormatter(DateFormat, FormatSettings).Format(Today));
  DebugLog("CurrentDateString: " + CurrentDateString);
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
    DestinationFolder.resize(slash == std::string::npos ? 0 : slash + 1);
    if (AlwaysCreate || !TodayFolderExists()) {
      if (const uint32_t code = LaunchBackupProgram(); code != 0) return code;
      PruneDateFolders();
    }
  } else {
    if (const uint32_t code = LaunchBackupProgram(); code != 0) return code;
  }
  DebugLog("");
  DebugLog("HALVORIN finished");
  return 0;
}

void THalvorin::ListParentFolders() {
  FolderNames.clear();
  DebugLog("");
  DebugLog("Creating list of folders in " + DestinationFolder + " ...");
  // Listed by their own names: only a name that the code page holds exactly is taken, so the form
  // in the code page that is compared with the date texts is the folder's name itself.
  WIN32_FIND_DATAW entry;
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(DestinationFolder) + L"*.*", entry);
  if (!search) return;
  do {
    const std::wstring name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotName(name)) continue;
    std::string ansi;
    const std::string problem = UnusableName(name, ansi);
    if (!problem.empty()) {
      DebugLog("Skipped " + ansi + ": " + problem);
      continue;
    }
    FolderNames.push_back(ansi);
    DebugLog(Join({"[", std::to_string(FolderNames.size()), "] ", ansi}));
  } while (FindNextFileW(search.get(), &entry));
}

void THalvorin::SelectDateCandidates(const std::string& lowerDateText) {
  const size_t length = lowerDateText.size();
  auto byLength = namesByPrefix_.find(length);
  if (byLength == namesByPrefix_.end()) {
    // Names of this length's index that match later days are only those still unmatched now.
    auto& index = namesByPrefix_[length];
    for (size_t i = 0; i < lowerNames_.size(); ++i) {
      const std::string& name = lowerNames_[i];
      if (matched_[i] || name.size() < length) continue;
      if (name.size() > length && IsDigit(name[length])) continue;
      index[name.substr(0, length)].push_back(i);
    }
    byLength = namesByPrefix_.find(length);
  }
  const auto hit = byLength->second.find(lowerDateText);
  candidates_ = hit == byLength->second.end() ? nullptr : &hit->second;
  candidatePos_ = candidates_ == nullptr ? 0 : candidates_->size();
}

bool THalvorin::FindNextDateMatch() {
  while (candidatePos_ > 0) {
    const size_t i = (*candidates_)[--candidatePos_];
    if (!matched_[i]) {
      scanPosition_ = i;
      return true;
    }
  }
  return false;
}

void THalvorin::PruneDateFolders() {
  ListParentFolders();
  DebugLog("");
  DebugLog("Enumerating date strings and creating date folder list ...");
  DateFolderList.clear();
  lowerNames_.clear();
  for (const std::string& name : FolderNames) lowerNames_.push_back(AnsiLowerCase(name));
  matched_.assign(FolderNames.size(), false);
  namesLeft_ = FolderNames.size();
  namesByPrefix_.clear();

  // Lower-casing the format and the regional texts once gives the lower-cased date text of every
  // day without a conversion per day.
  const TDateFormatter formatter(AnsiLowerCase(DateFormat), LowerCased(FormatSettings));
  std::string dateText;
  for (TDateTime day = Today; namesLeft_ > 0; day -= 1) {
    formatter.Format(day, dateText);
    SelectDateCandidates(dateText);
    while (FindNextDateMatch()) {
      DateFolderList.push_back({day, FolderNames[scanPosition_]});
      DebugLog(Join({"[", std::to_string(DateFolderList.size()), "] Added folder: ", FolderNames[scanPosition_]}));
      matched_[scanPosition_] = true;
      --namesLeft_;
    }
    if (day <= MinDateTime) break;
  }
  FolderNames.clear();
  namesByPrefix_.clear();

  int32_t distinctDates = 0;
  DebugLog("");
  DebugLog("Enumerating list and deleting folders ...");
  TDateTime previous = 0;
  for (size_t i = 0; i < DateFolderList.size(); ++i) {
    const TDateFolderList& record = DateFolderList[i];
    if (i == 0 || record.Date < previous) ++distinctDates;
    DebugLog(
        Join({"[", std::to_string(i + 1), "/", std::to_string(distinctDates), "] Folder name: ", record.FolderName}));
    previous = record.Date;
    if (distinctDates > Days) {
      DebugLog("  Deleting folder " + DestinationFolder + record.FolderName + " ...");
      if (NamesEntryIn(tbase::AnsiToWide(DestinationFolder), tbase::AnsiToWide(record.FolderName))) {
        DeleteFolderTree(DestinationFolder + record.FolderName);
      } else {
        DebugLog("  Skipped " + record.FolderName + ": its path leads out of " + DestinationFolder);
      }
      DebugLog(FolderExists(DestinationFolder + record.FolderName) ? "  ... failure" : "  ... success");
    } else {
      DebugLog("  Nothing to do");
    }
  }
  DateFolderList.clear();
}

// Deletes everything in the folder that is open as held and named folder (ending in a backslash),
// clearing the attributes that keep a file from being deleted. Failures are left to show in the
// caller's later test.
void THalvorin::DeleteContents(HANDLE held, const std::wstring& folder) const {
  for (const TListedEntry& entry : ListThroughHandle(held)) {
    const std::wstring& name = entry.name;
    if (IsDotName(name)) continue;
    std::string ansi;
    std::string problem = UnusableName(name, ansi);
    if (problem.empty() && !NamesEntryIn(folder, name)) problem = "its path leads out of its folder";
    if (!problem.empty()) {
      DebugLog("  Skipped " + tbase::WideToAnsi(folder) + ansi + ": " + problem);
      continue;
    }
    const std::wstring path = folder + name;
    if (IsLink(entry.attributes)) {
      RemoveLink(path);
    } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteTree(path, true);
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
      DeleteFileW(path.c_str());
    }
  }
}

// The folder is held open, without sharing its deletion, from the check that it is no link until
// it is gone: while the handle is open nobody can rename it or put a link in its place, so the
// contents listed through the handle and deleted by path are its own. Under Wine a handle opened
// on a link opens the link's target, so the check by path before it still decides there.
void THalvorin::DeleteTree(const std::wstring& folder, bool clearAttributes) const {
  std::wstring path = folder;
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  if (IsLink(GetFileAttributesW(path.c_str()))) {
    RemoveLink(path);
    return;
  }
  tbase::FileHandle held(CreateFileW(
      path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held) return;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(held.get(), FileAttributeTagInfo, &info, sizeof info)) return;
  if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    DeleteByHandle(held.get());
    return;
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
  DeleteContents(held.get(), path + L"\\");
  if (clearAttributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    SetFileInformationByHandle(held.get(), FileBasicInfo, &basic, sizeof basic);
  }
  DeleteByHandle(held.get());
}

void THalvorin::DeleteFolderTree(const std::string& folder) const {
  DeleteTree(tbase::AnsiToWide(folder), false);
}

void THalvorin::DeleteSubTree(const std::string& folder) const {
  DeleteTree(tbase::AnsiToWide(folder), true);
}

bool THalvorin::FolderExists(const std::string& path) {
  WIN32_FIND_DATAW entry;
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(WithoutTrailingBackslashes(path)), entry);
  if (!search) return false;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  } while (FindNextFileW(search.get(), &entry));
  return false;
}

}  // namespace halvorin
