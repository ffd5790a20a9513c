// The pruning of the dated folders beside today's backup: the parent's folders whose names begin
// with a day's date text are taken day by day back from today (outwards from today when the text
// lacks the full year, so that a name is read as the nearest day it can stand for), those of days
// after today are left, and those beyond the Days most recent dates are deleted; and that
// deletion, which never follows a junction or symbolic link.
#pragma once

#include <cstdint>
#include <functional>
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
