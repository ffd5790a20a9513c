#include "Pruning.h"

#include <windows.h>

#include "LauncherText.h"
#include "codepage.h"
#include "handleowners.h"

namespace halvorin {

namespace {

constexpr TDateTime kMostDaysInAYear = 366;
constexpr TDateTime kMostDaysInACentury = 36525;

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

// Lower-casing the format and the regional texts once gives the lower-cased date text of every
// day without a conversion per day.
TDateFormatter LowerCaseFormatter(const TPruneSettings& settings) {
  return TDateFormatter(AnsiLowerCase(settings.DateFormat), LowerCased(settings.FormatSettings));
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

// Whether folder (ending in a backslash) followed by name is the entry of that name directly in
// folder. The system's path rules resolve "." and "..", and drop dots and blanks at the end of a
// name, so that a listed name may address some other entry.
bool NamesEntryIn(const std::wstring& folder, const std::wstring& name) {
  const std::wstring parent = FullPath(folder);
  return !parent.empty() && parent.back() == L'\\' && FullPath(folder + name) == parent + name;
}

void DeleteTree(const std::wstring& folder, bool clearAttributes, const TDebugLog& log);

// Deletes everything in the folder that is open as held and named folder (ending in a backslash),
// clearing the attributes that keep a file from being deleted. Failures are left to show in the
// caller's later test.
void DeleteContents(HANDLE held, const std::wstring& folder, const TDebugLog& log) {
  for (const TListedEntry& entry : ListThroughHandle(held)) {
    const std::wstring& name = entry.name;
    if (IsDotName(name)) continue;
    std::string ansi;
    std::string problem = UnusableName(name, ansi);
    if (problem.empty() && !NamesEntryIn(folder, name)) problem = "its path leads out of its folder";
    if (!problem.empty()) {
      if (log) log("  Skipped " + tbase::WideToAnsi(folder) + ansi + ": " + problem);
      continue;
    }
    const std::wstring path = folder + name;
    if (IsLink(entry.attributes)) {
      RemoveLink(path);
    } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteTree(path, true, log);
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
void DeleteTree(const std::wstring& folder, bool clearAttributes, const TDebugLog& log) {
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
  DeleteContents(held.get(), path + L"\\", log);
  if (clearAttributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    SetFileInformationByHandle(held.get(), FileBasicInfo, &basic, sizeof basic);
  }
  DeleteByHandle(held.get());
}

}  // namespace

std::optional<TRepeatedName> RepeatedDateName(const TPruneSettings& settings) {
  const TDateFormatter formatter = LowerCaseFormatter(settings);
  const bool fullYear = formatter.YearDigits() == 4;
  const int64_t days = settings.Days;
  const std::optional<TDayPair> same = formatter.NearestSameText(settings.Today, fullYear ? days : 2 * days);
  if (!same) return std::nullopt;
  const auto gap = static_cast<int64_t>(same->Later - same->Earlier);
  return TRepeatedName{*same, fullYear ? gap - 1 : (gap - 1) / 2};
}

TDateFolderPruner::TDateFolderPruner(TPruneSettings settings, TDebugLog log)
    : settings_(std::move(settings)), log_(std::move(log)) {}

void TDateFolderPruner::DebugLog(const std::string& line) const {
  if (log_) log_(line);
}

void TDateFolderPruner::ListParentFolders() {
  FolderNames.clear();
  DebugLog("");
  DebugLog("Creating list of folders in " + settings_.DestinationFolder + " ...");
  // Listed by their own names: only a name that the code page holds exactly is taken, so the form
  // in the code page that is compared with the date texts is the folder's name itself.
  WIN32_FIND_DATAW entry;
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(settings_.DestinationFolder) + L"*.*", entry);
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

void TDateFolderPruner::SelectDateCandidates(const std::string& lowerDateText) {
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

bool TDateFolderPruner::FindNextDateMatch() {
  while (candidatePos_ > 0) {
    const size_t i = (*candidates_)[--candidatePos_];
    if (!matched_[i]) {
      scanPosition_ = i;
      return true;
    }
  }
  return false;
}

void TDateFolderPruner::PruneDateFolders() {
  ListParentFolders();
  DebugLog("");
  DebugLog("Enumerating date strings and creating date folder list ...");
  DateFolderList.clear();
  lowerNames_.clear();
  for (const std::string& name : FolderNames) lowerNames_.push_back(AnsiLowerCase(name));
  matched_.assign(FolderNames.size(), false);
  namesLeft_ = FolderNames.size();
  namesByPrefix_.clear();

  const TDateFormatter formatter = LowerCaseFormatter(settings_);
  std::string dateText;
  auto matchDay = [&](TDateTime day, bool afterToday) {
    formatter.Format(day, dateText);
    SelectDateCandidates(dateText);
    while (FindNextDateMatch()) {
      const std::string& name = FolderNames[scanPosition_];
      if (afterToday) {
        DebugLog("Not touched, a day after today: " + name);
      } else {
        DateFolderList.push_back({day, name});
        DebugLog(Join({"[", std::to_string(DateFolderList.size()), "] Added folder: ", name}));
      }
      matched_[scanPosition_] = true;
      --namesLeft_;
    }
  };
  const int yearDigits = formatter.YearDigits();
  if (yearDigits == 4) {
    for (TDateTime day = settings_.Today; namesLeft_ > 0; day -= 1) {
      matchDay(day, false);
      if (day <= MinDateTime) break;
    }
  } else {
    // A text without the full year stands for a day in every century, or every year: the nearest
    // of them to today is the one meant, so the days are tried outwards from today, the later one
    // first when two lie as far from it. Otherwise "270101" of next month would be taken for
    // 1 January 1927 and deleted.
    const TDateTime reach = yearDigits == 2 ? kMostDaysInACentury : kMostDaysInAYear;
    for (TDateTime distance = 0; namesLeft_ > 0 && distance <= reach; distance += 1) {
      const TDateTime later = settings_.Today + distance;
      const TDateTime earlier = settings_.Today - distance;
      if (distance > 0 && later <= MaxDateTime) matchDay(later, true);
      if (earlier >= MinDateTime) matchDay(earlier, false);
    }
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
    if (distinctDates > settings_.Days) {
      DebugLog("  Deleting folder " + settings_.DestinationFolder + record.FolderName + " ...");
      if (NamesEntryIn(tbase::AnsiToWide(settings_.DestinationFolder), tbase::AnsiToWide(record.FolderName))) {
        DeleteFolderTree(settings_.DestinationFolder + record.FolderName, log_);
      } else {
        DebugLog("  Skipped " + record.FolderName + ": its path leads out of " + settings_.DestinationFolder);
      }
      DebugLog(FolderExists(settings_.DestinationFolder + record.FolderName) ? "  ... failure" : "  ... success");
    } else {
      DebugLog("  Nothing to do");
    }
  }
  DateFolderList.clear();
}

void DeleteFolderTree(const std::string& folder, const TDebugLog& log) {
  DeleteTree(tbase::AnsiToWide(folder), false, log);
}

void DeleteSubTree(const std::string& folder, const TDebugLog& log) {
  DeleteTree(tbase::AnsiToWide(folder), true, log);
}

bool FolderExists(const std::string& path) {
  WIN32_FIND_DATAW entry;
  tbase::FindHandle search = FindFirst(tbase::AnsiToWide(WithoutTrailingBackslashes(path)), entry);
  if (!search) return false;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  } while (FindNextFileW(search.get(), &entry));
  return false;
}

}  // namespace halvorin
