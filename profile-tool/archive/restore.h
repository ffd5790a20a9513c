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

#include "pathname.h"
#include "restoreui.h"
#include "wizardstate.h"

namespace kestrelle {

class TZipFactory;

// Runs the whole restore into the profile selected in the wizard and ends with the final page.
// Fatal errors show their warning and end the program through ui.Halt.
void RestoreProfile(TRestoreUi& ui, TWizardState& state);

// Extracts "ImapMail", "Mail" and "News" and recreates the external mail folders that the restored
// "prefs.js" names and the index lists, rewriting their folder preferences. A folder matches an
// index line by its value as written or by its full path; one named only by "[ProfD]" is taken
// against this profile, and its preference stays.
// Returns the number of files extracted. Folders outside the profile are written only after the
// user agreed, and each one written is listed in the progress lines; one in the Windows folder or
// a Program Files folder is never written and is listed as not restored. Such a folder may itself
// be a link, as the backup read it; links below it are refused. One inside the profile below a
// folder that is a link is neither made nor written, and goes to run.Untouched. Every folder of
// the index that no setting leads to, or that is not written, is listed as not restored.
int32_t RestoreMailFolders(TRestoreUi& ui, TWizardState& state, TZipFactory& zip, TRestoreRun& run);
// Rewrites the extension paths of ProfileDir + "chrome\chrome.rdf" for this profile folder.
// False when the file is a link or lies below one inside the profile: it is left alone then, as
// the extraction leaves what lies behind a link, and the caller reports it.
bool FixChromeRdf(const TWizardState& state);
int32_t RestoreExtensionData(TZipFactory& zip);
// Filters ProfileDir + "prefs.js"; only called for a "prefs.js" this restore wrote. False, and
// the file left alone, when it is a link.
bool FilterRestoredPrefs(const TWizardState& state);

// Writes text into a new file beside path and moves it over path in one step; raises
// fw::EInOutError and leaves path as it was on any failure.
void ReplaceFileContent(const TPath& path, std::string_view text);
// Creates every missing folder of path, the path itself last; failures are ignored.
void CreatePath(const TPath& path);

// ---- Text rules; they call no Win32. ----

// A folder value of "prefs.js" (UTF-8, doubled backslashes) as a path, and back.
TPath PrefValueToPath(std::string_view value);
std::string PathToPrefValue(const TPath& path);
// Equal to one of the index's external folders, letter case included.
bool IsExternalDir(const TPath& path, const std::vector<TPath>& externalDirs);
enum class TPathPart { Parent, Name };
// Everything before the last backslash, or everything after it; a path without a backslash comes
// back unchanged either way.
TPath SplitPath(const TPath& path, TPathPart part);
// An external folder is written only at an absolute path on a drive below its root: no UNC or
// device path, no empty, "." or ".." component, no trailing backslash, and only names that
// Windows keeps as written.
bool IsSafeExternalDir(const TPath& path);

// A line of "chrome.rdf" rebuilt for the profile folder (with its trailing backslash), or the
// line unchanged when it names no extension path. It ends with "/>" when the value was followed
// by one.
std::string FixChromeRdfLine(std::string_view line, const TPath& profileDir);
// Whether the prefs filter drops the line, by application type and the component boxes; CheckBox7
// keeps the mail settings as CheckBox2 does.
bool DropsPrefLine(std::string_view line, uint8_t appType, const std::array<TCheckBoxState, 17>& boxes);

// Lines joined with CR LF after each; skipEmpty leaves empty lines out.
std::string JoinLines(const std::vector<std::string>& lines, bool skipEmpty);

}  // namespace kestrelle
