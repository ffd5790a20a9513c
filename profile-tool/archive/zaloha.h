// The backup action: which components a profile offers, and the one archive made of the chosen
// ones, with the profile's mail folders, the mail folders of accounts kept elsewhere, the data of
// well-known extensions and the unknown entries the user chose.
//
// The archive is built beside the old one under a name of its own, read back entry by entry,
// and only then renamed over the old file: a backup that fails or is cancelled leaves the earlier
// archive as it was.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "backuptask.h"
#include "wizardstate.h"
#include "wizardui.h"

namespace kestrelle {

class TZipFactory;

// True when folder, a backslash and "prefs.js" name an existing file.
bool HasPrefsJs(const TPath& folder);

// Finds the profile folder (the batch mode has set ProfileDir already; the wizard takes the
// selected entry of the profile list, else the portable profile, and sets ProfileDir), then
// checks the component boxes of what the profile holds and disables the others, as
// state.CheckBoxes. A profile that cannot be found or has no "prefs.js", and any failure on the
// way, shows "LANG_BAD_PROFIL" and ends the program with exit code 1.
void ReadProfileComponents(TWizardUi& ui, TWizardState& state, bool batch);

struct TBackupResult {
  bool Succeeded = false;
  // The sentence that the report page shows when the backup failed.
  std::string Failure;
  // The report's line that says why, when Failure does not: the batch mode logs it too.
  std::string Reason;
  // When the archive was written without some of what was chosen: the sentence that the report
  // page shows instead of plain success, which says how many items were left out.
  std::string Incomplete;
  // The progress lines that named what was left out.
  std::vector<std::string> LeftOut;
};

// Writes BackupFile from the checked boxes of state.CheckBoxes and the chosen unknown entries
// (the entries of the list that filled the dialog, not a fresh listing), encrypted when
// Password is set. Every file that could not be added, every entry left out and the reason of
// a failed check go to the progress lines. An input/output error shows "LANG_KONEC" and ends the
// program with exit code 1.
TBackupResult BackupProfile(TWizardUi& ui, TWizardState& state, const std::vector<TUnknowItem>& chosenUnknown);

// The mail folders of the profile and of accounts stored elsewhere; each external folder is
// appended to ExternalDirs, however many there are. Returns the progress lines that name the
// account folders left out.
std::vector<std::string> AddMailFolders(TWizardUi& ui, TWizardState& state, TBackupTask& task, bool settingsOnly);

// The data of well-known extensions (ExtensionDataList), files and folders.
void AddExtensionData(TBackupTask& task);

// Reads every entry of the archive back and checks that it holds every file of the task and, with
// mailOf, HoldsNamedMailFolders; false and the reason in problem otherwise.
bool VerifyBackupFile(TZipFactory& factory, const TBackupTask& task, std::string& problem,
                      const TWizardState* mailOf = nullptr);
// When the mail component was chosen: every mail folder that the profile's "prefs.js" names and
// that exists is in the archive, each folder scanned on its own as the backup scans it, whatever
// the collecting took; one outside the profile is named in ExternalDirs too. storedNames are the
// archive's names (UTF-8, forward slashes).
bool HoldsNamedMailFolders(const TWizardState& state, const std::vector<std::string>& storedNames,
                           std::string& problem);

// Makes the data of the finished archive durable, on a handle open for writing, before the archive
// replaces the old one; FlushFileBuffers unless a test has put another in its place (Wine cannot
// show what a power cut would keep). An empty function restores it.
using TArchiveFlush = std::function<BOOL(HANDLE file)>;
void SetArchiveFlush(TArchiveFlush flush);

// An account folder as prefs.js gives it, with "\" separators: trailing backslashes go; false
// for a path that then names no folder of its own (empty, a drive or share root, "." or "..").
// parent keeps its trailing backslash, name is the folder's own name.
bool SplitAccountFolder(const TPath& path, TPath& folder, TPath& parent, TPath& name);

}  // namespace kestrelle
