// Halvorin, the registry backup launcher: starts KORLU.EXE into today's dated folder, waits for
// it, and prunes the dated folders beyond the most recent backup dates (Pruning.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DateFormat.h"
#include "Pruning.h"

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
  // The name of a folder of today's backup in DestinationFolder (the parent), empty when there is
  // none.
  std::string TodayFolderName() const;
  // 0 when the backup program ended with 0; otherwise the code the launcher must end with now.
  uint32_t LaunchBackupProgram();
  // The exit code of the help, always 0.
  uint32_t ShowHelp();
  // Tells that the parameter at position cannot be handed on exactly; the exit code, always 1.
  uint32_t RefuseInexactParam(size_t position);
  // Tells that the date format gives an empty date text, with which every folder would pass for
  // today's backup; the exit code, always 1.
  uint32_t RefuseEmptyDate();
  // Tells that the date format names no day, month or year, so that today's folder would have the
  // name of every other day's; the exit code, always 1.
  uint32_t RefuseDatelessFormat();
  // Tells that the date format gives two of the days that the pruning must tell apart one name,
  // which parts of the date it lacks, and how many days it could keep; the exit code, always 1.
  uint32_t RefuseRepeatedName(const TRepeatedName& repeated, const TDateFormatter& formatter);
  // The date format as the debug log and the messages show it: an empty one with the regional
  // short date format that it stands for.
  std::string ShownDateFormat() const;

  // Deletes the dated folders in DestinationFolder (the parent, ending in a backslash) beyond the
  // Days most recent backup dates, telling the debug log.
  void PruneDateFolders();
  // The deletion of the pruning, telling the debug log what it leaves.
  void DeleteFolderTree(const std::string& folder) const;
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

 private:
  TPruneSettings PruneSettings() const;
  // The lines of a refusal that quote the date format and say where it came from.
  std::string DateFormatLines() const;

  TLauncherContext context_;
};

}  // namespace halvorin
