// The pruning of the dated folders beside today's backup: the parent's folders whose names begin
// with a day's date text are taken day by day back from today (outwards from today when the text
// lacks the full year, so that a name is read as the nearest day it can stand for), those of days
// after today are left, and those beyond the Days most recent dates are deleted; whether a date
// format's names let it read the folders of Days days; and that deletion, which never follows a
// junction or symbolic link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DateFormat.h"

namespace halvorin {

struct TDateFolderList {
  TDateTime Date;
  std::string FolderName;
};

// Receives the lines of the launcher's debug log; may be empty.
using TDebugLog = std::function<void(const std::string& line)>;

// What the launcher has read by the time it prunes.
struct TPruneSettings {
  std::string DestinationFolder;  // the parent, ending in a backslash
  TDateTime Today = 0;
  std::string DateFormat;
  // The regional settings with the launcher's date separator, as the date texts are made.
  TFormatSettings FormatSettings;
  int32_t Days = 30;
};

// Two days that the date format gives one folder name although the pruning must tell them apart
// to keep Days dates of daily backups, and the most Days that it could keep with that format.
struct TRepeatedName {
  TDayPair Days;
  int64_t MostDays = 0;
};

// A name with the four-digit year is read as the latest day up to today that bears it, so the
// folder of Days days ago, the first one deleted, is read as its own day only when no later day up
// to today has its name: the names of Days + 1 days in a row must differ. A name without it is
// read as the day nearest to today, so that folder counts as a past day only when no day up to
// Days days after today has its name either: 2 Days + 1 days in a row. Otherwise an old folder is
// read as a later or a coming day and kept, until it bears today's name and passes for today's
// backup. Names are compared without regard to case, as the pruning and the search for today's
// folder match them.
std::optional<TRepeatedName> RepeatedDateName(const TPruneSettings& settings);

class TDateFolderPruner {
 public:
  TDateFolderPruner(TPruneSettings settings, TDebugLog log);

  // Deletes the dated folders in DestinationFolder beyond the Days most recent backup dates.
  void PruneDateFolders();
  void ListParentFolders();
  bool FindNextDateMatch();

  std::vector<std::string> FolderNames;
  std::vector<TDateFolderList> DateFolderList;

 private:
  void DebugLog(const std::string& line) const;
  void SelectDateCandidates(const std::string& lowerDateText);

  TPruneSettings settings_;
  TDebugLog log_;
  // The date loop runs up to some 734,000 days over names that may match none of them, so the
  // names are indexed once per date-text length instead of being scanned for every day. Matched
  // names are only flagged, which keeps their positions, the order in which they are examined.
  std::vector<std::string> lowerNames_;
  std::vector<bool> matched_;
  size_t namesLeft_ = 0;
  std::unordered_map<size_t, std::unordered_map<std::string, std::vector<size_t>>> namesByPrefix_;
  const std::vector<size_t>* candidates_ = nullptr;
  size_t candidatePos_ = 0;
  size_t scanPosition_ = 0;
};

// Never descends into a junction or symbolic link: a link found inside, or the folder itself
// when it is one, is removed as a link and what it points to stays untouched. Entries whose
// names cannot be used stay, and the debug log says so. DeleteSubTree also clears the folder's
// own attributes before it goes.
void DeleteFolderTree(const std::string& folder, const TDebugLog& log);
void DeleteSubTree(const std::string& folder, const TDebugLog& log);
// Whether a folder (not a file) of that name exists; trailing backslashes are ignored.
bool FolderExists(const std::string& path);

}  // namespace halvorin
