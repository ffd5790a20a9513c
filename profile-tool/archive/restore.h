// The restore action: the chosen components of a backup written into an existing profile of the
// selected application. A zip archive is extracted component by component; an older text backup
// goes to the legacy restore. Mail folders that lay outside the profile are recreated, the
// extension paths of "chrome.rdf" are rewritten for the new profile folder, and a "prefs.js" that
// the restore wrote keeps only the preferences of the parts restored.
//
// "prefs.js" and "chrome.rdf" are replaced by writing the new file beside the old one and moving
// it over in one step, so a failure leaves the old file as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wizardstate.h"
#include "wizardui.h"

namespace kestrelle {

class TZipFactory;

// What the restore asks of the wizard beyond the progress page.
class TRestoreUi : public TWizardUi {
 public:
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual int ProgressPosition() = 0;
  // A message box with the Windows flags given; its answer (IDYES, IDRETRY, ...).
  virtual int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags) = 0;
  // Whether the application of the wizard's AppType runs.
  virtual bool IsApplicationRunning() = 0;
  // Whether the unknown-files dialog's entry at index is checked.
  virtual bool UnknownItemChecked(size_t index) = 0;
  // The report page; a failure text replaces its sentence that the backup was restored.
  virtual void ShowFinalPage(const std::string& failure) = 0;
};

// The files that the restore extracts by name for the component of box number (1 to 15).
std::vector<std::string> RestoreComponentFiles(int box);

// Runs the whole restore into the profile selected in the wizard and ends with the final page.
// Fatal errors show their warning and end the program through ui.Halt.
void RestoreProfile(TRestoreUi& ui, TWizardState& state);

// The restore's own record of one run.
struct TRestoreRun {
  // A "prefs.js" was written into the profile by this restore; only then is it filtered.
  bool PrefsRestored = false;
  // Errors of the component being extracted; its done text shows only when none came.
  std::vector<std::string> Failures;
  // Something chosen was not restored; the report page says so.
  bool Incomplete = false;
  // Once the disk is full, every file after it fails alike: the first is listed, the others counted,
  // of the whole run and of the component being extracted.
  bool DiskFullTold = false;
  size_t DiskFullUntold = 0;
  size_t DiskFullUntoldHere = 0;
};

// Extracts "ImapMail", "Mail" and "News" and recreates the external mail folders that the restored
// "prefs.js" names and the index lists, rewriting their folder preferences. A folder matches an
// index line by its value as written or by its full path; one named only by "[ProfD]" is taken
// against this profile, and its preference stays.
// Returns the number of files extracted. Folders outside the profile are written only after the
// user agreed, and each is listed in the progress lines; one in the Windows folder or a Program
// Files folder is never written and is listed as not restored.
int32_t RestoreMailFolders(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run);
// Rewrites the extension paths of ProfileDir + "chrome\chrome.rdf" for this profile folder.
void FixChromeRdf(const TWizardState& state);
int32_t RestoreExtensionData(TZipFactory& zip);
// Filters ProfileDir + "prefs.js"; only called for a "prefs.js" this restore wrote.
void FilterRestoredPrefs(const TWizardState& state);
// Whether path names the profile's "prefs.js" as Windows resolves it, "prefs.js." and "PREFS.JS"
// too; profileDir ends with a backslash.
bool IsProfilePrefsPath(const std::string& profileDir, const std::string& path);
// Whether a name at the top of the profile, a file's or a folder's, is one that a component
// restores ("prefs.js", "abook.mab", "chrome", "Mail"), in any case of A to Z: such a name is
// never restored as an unknown entry, past the component's own choice and the prefs filter.
bool IsComponentEntry(const std::string& name);

// Writes text into a new file beside path and moves it over path in one step; raises
// fw::EInOutError and leaves path as it was on any failure.
void ReplaceFileContent(const std::string& path, std::string_view text);
// Creates every missing folder of path, the path itself last; failures are ignored.
void CreatePath(const std::string& path);

// ---- Text rules; they call no Win32. ----

// A folder value of "prefs.js" (UTF-8, doubled backslashes) as an ANSI path, and back.
std::string PrefPathToAnsi(std::string_view value);
std::string AnsiPathToPref(std::string_view path);
// Equal to one of the index's external folders, letter case included.
bool IsExternalDir(std::string_view path, const std::vector<std::string>& externalDirs);
enum class TPathPart { Parent, Name };
// Everything before the last backslash, or everything after it; a path without a backslash comes
// back unchanged either way.
std::string SplitPath(std::string_view path, TPathPart part);
// An external folder is written only at an absolute path on a drive below its root: no UNC or
// device path, no empty, "." or ".." component, no trailing backslash, and only names that
// Windows keeps as written.
bool IsSafeExternalDir(std::string_view path);

// A line of "chrome.rdf" rebuilt for the profile folder (with its trailing backslash), or the
// line unchanged when it names no extension path. It ends with "/>" when the value was followed
// by one.
std::string FixChromeRdfLine(std::string_view line, std::string_view profileDir);
// Whether the prefs filter drops the line, by application type and the component boxes; CheckBox7
// keeps the mail settings as CheckBox2 does.
bool DropsPrefLine(std::string_view line, uint8_t appType, const std::array<TCheckBoxState, 17>& boxes);

// Lines joined with CR LF after each; skipEmpty leaves empty lines out.
std::string JoinLines(const std::vector<std::string>& lines, bool skipEmpty);

}  // namespace kestrelle
