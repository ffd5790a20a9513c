// Halvorin, the registry backup launcher: starts KORLU.EXE into today's dated folder, waits for
// it, and prunes the dated folders beyond the most recent backup dates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DateFormat.h"

namespace halvorin {

// What the launcher takes from its surroundings. The program passes the system's own; tests pass
// a fixed date, fixed regional settings and a message box that answers by itself.
struct TLauncherContext {
  // The parameters, [0] being the launcher's full path, in the code page without best fit.
  std::vector<std::string> Params;
  // Positions in Params of the texts that the code page could not hold exactly; they have "?"
  // where it lacks a character, and the launcher refuses to run with any of them.
  std::vector<size_t> InexactParams;
  // The local date at midnight.
  std::function<TDateTime()> Today;
  TFormatSettings Regional;
  // Shows a message box (MessageBoxA's text, caption and type) and returns the button chosen.
  std::function<int(const std::string& text, const std::string& caption, unsigned type)> ShowMessageBox;
};

// The command line, module path, clock, regional settings and message boxes of this process.
TLauncherContext SystemContext();

struct TDateFolderList {
  TDateTime Date;
  std::string FolderName;
};

// The launcher's one module. Its state is public so that a test can prepare one step of the run.
class THalvorin {
 public:
  explicit THalvorin(TLauncherContext context);

  // The whole run; the result is the process exit code.
  uint32_t Run();

  bool IsParamPresent(size_t first, const std::string& text) const;
  static std::string ReplaceFileName(const std::string& path, const std::string& fileName);
  static size_t LastComponentLength(const std::string& path);
  static std::string BoolToText(bool value);
  // The name the backup program gets for its own log beside the launcher's debug log.
  static std::string KorluLogName(const std::string& logFileName);

  void ReadSettings();
  void ReadDaysOption();
  void InitDebugLog();
  void DebugLog(const std::string& line) const;
  bool DestinationIsDateFolder() const;
  bool TodayFolderExists() const;
  // 0 when the backup program ended with 0; otherwise the code the launcher must end with now.
  uint32_t LaunchBackupProgram();
  // The exit code of the help, always 0.
  uint32_t ShowHelp();
  // Tells that the parameter at position cannot be handed on exactly; the exit code, always 1.
  uint32_t RefuseInexactParam(size_t position);

  // Deletes the dated folders in DestinationFolder (the parent, ending in a backslash) beyond the
  // Days most recent backup dates.
  void PruneDateFolders();
  void ListParentFolders();
  bool FindNextDateMatch();
  // Never descends into a junction or symbolic link: a link found inside, or the folder itself
  // when it is one, is removed as a link and what it points to stays untouched. Entries whose
  // names cannot be used stay, and the debug log says so.
  void DeleteFolderTree(const std::string& folder) const;
  void DeleteSubTree(const std::string& folder) const;
  static bool FolderExists(const std::string& path);

  std::string DestinationFolder;
  std::string CurrentDateString;
  int32_t Days = 30;
  bool AlwaysCreate = false;
  TDateTime Today = 0;
  std::string DateFormat;
  char DateSeparator = '-';
  // The regional settings with the launcher's date separator, as the date texts are made.
  TFormatSettings FormatSettings;
  bool DebugOn = false;
  std::string DebugFileName;
  std::string KorluDebugFileName;
  std::vector<std::string> FolderNames;
  std::vector<TDateFolderList> DateFolderList;

 private:
  void SelectDateCandidates(const std::string& lowerDateText);
  // held is the folder's open handle, folder its path ending in a backslash.
  void DeleteContents(void* held, const std::wstring& folder) const;
  void DeleteTree(const std::wstring& folder, bool clearAttributes) const;

  TLauncherContext context_;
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

}  // namespace halvorin
