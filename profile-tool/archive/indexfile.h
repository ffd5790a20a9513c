// The backup archive's index, "indexfile.txt" at the archive's root: the application type the
// backup was made from, the components it holds, the mail folders that lay outside the profile
// and the unknown profile entries it carries. Also the test that tells a zip backup from an older
// single-file text backup.
//
// The text, lines ended by CR LF, in ASCII but for the folder and entry names outside ASCII, each
// written as "*UTF-8*" and the name in UTF-8, so that it reads the same on every code page (an
// older version wrote such a name in its code page when that held it, and skips a marked one):
//   Kestrelle / "Revize: " and the type / "Verze: " and the version (always empty) / separator /
//   the component line (14 characters "Y" or "N", then a 15th "Y" when the mail component holds
//   the account settings only; older readers stop at the 14th) / separator / one external folder per line /
//   separator / "dir" or "file" and the entry's name for each unknown entry / separator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backuptask.h"
#include "pathname.h"
#include "separator.h"
#include "wizardstate.h"
#include "wizardui.h"

// The index file's parser builds natively, where the system's handle owners do not exist.
namespace tbase {
template <class Traits>
class UniqueHandle;
struct FileHandleTraits;
}  // namespace tbase

namespace kestrelle {

inline constexpr char kIndexFileName[] = "indexfile.txt";

// A real index names the application type, fourteen components, a few dozen mail folders at
// most and the unknown entries at the top of a profile, which holds a few hundred entries in all;
// an index of more lines, far more than any real one, is a damaged backup or one made to keep a
// restore busy for hours, and is refused.
inline constexpr size_t kMaxIndexLines = 20000;
// No line of a real index is longer than a path; a file larger than these lines of paths could
// fill is refused before it is read.
inline constexpr uint64_t kMaxIndexBytes = uint64_t{kMaxIndexLines} * 262;

// The check boxes whose states the component line records, by position. kBoxAccountSettingsOnly
// counts as the mail component at position 2 and is marked at position 15.
inline constexpr std::array<int, 14> kIndexComponentBoxes = {
    kBoxGeneral,   kBoxMail,    kBoxAddressBooks, kBoxBookmarks, kBoxHistory,      kBoxSidebars,   kBoxUserStyles,
    kBoxPasswords, kBoxCookies, kBoxFormData,     kBoxDownloads, kBoxCertificates, kBoxExtensions, kBoxCache};

// What an index file says.
struct TIndexContents {
  // The application type that the backup was made from; 0 when the index names none.
  uint8_t AppType = 0;
  std::string ComponentLine;  // as read
  // All of them: a backup writes one line per folder, however many there are.
  std::vector<TPath> ExternalDirs;
  std::vector<TUnknowItem> UnknownItems;
};

// The parser, which calls no Win32.
// Plain ASCII, which the index stores as it is; it stores every other name behind the mark. An
// older index stored such a name in the code page of the machine that wrote it, so that a name
// that is not plain ASCII may have been read in another code page than the one it was written in.
bool ReadsAlikeOnEveryCodePage(const TPath& name);
std::string ComponentLine(const TWizardState& state);
std::string FormatIndexFile(const TWizardState& state, const std::vector<TUnknowItem>& unknownItems);
// Tolerates every damage: missing lines give an empty component line and empty lists.
TIndexContents ParseIndexFile(std::string_view text);
// At most kMaxIndexLines lines, a final line without a line end counted.
bool IsIndexWithinLimits(std::string_view text);
// "Y" checks and enables a position's box; anything else, or a line that ends before the
// position, unchecks and disables it. With a "Y" at position 15 too, CheckBox7 stands for the mail
// component instead of CheckBox2; without one, CheckBox7 is left as it was.
void ApplyComponentLine(TWizardState& state, std::string_view line);
// Fills the boxes, ExternalDirs and UnknownItems from an index.
void ApplyIndexContents(TWizardState& state, const TIndexContents& contents);
// The boxes of withheld that the index checked are offered unchecked, still enabled, and become
// WithheldBoxes (the mail of an account-settings-only backup as the box that offers it).
void WithholdComponents(TWizardState& state, const std::vector<int>& withheld);
// The first lines of an older text backup: "Kestrelle", then "Revize: " and an application type
// that, modulo 256, is appType. A second line that holds no whole number is no such backup.
bool IsLegacyBackupHead(std::string_view head, uint8_t appType);

// Writes "indexfile.txt" into a folder of its own under IndexCopyFolder(), never into the
// profile, which may be read-only and may hold a file of that name of the user's, and adds it to
// the task as its last file, stored at the archive's root. Returns the folder, which the caller
// removes with RemoveIndexFolder once the archive is written. A file that cannot be written
// shows "LANG_WRITE_ERROR", removes what was written and ends the program with exit code 1.
TPath WriteIndexFile(TWizardUi& ui, TWizardState& state, TBackupTask& task,
                     const std::vector<TUnknowItem>& unknownItems);
void RemoveIndexFolder(const TPath& folder);
// Why a file is no backup that can be restored.
// WrongPasswordOrDamaged: the last password passed the two-byte check of WinZip AES and not the
// authentication code, which a wrong password and damaged data fail alike.
enum class TBackupProblem { NotABackup, NoPassword, WrongPassword, WrongPasswordOrDamaged, Damaged };
// True and BackupFormat LegacyText for an older text backup of the current AppType, true and
// BackupFormat Zip for a zip archive holding "indexfile.txt" within the limits above; false otherwise,
// BackupFormat unchanged, and the cause in problem when given. The index is extracted into a
// folder of this call's own, read from there and removed. An encrypted archive asks for its
// password, which then stays in Password.
bool DetectBackupFormat(TWizardUi& ui, TWizardState& state, const TPath& fileName, TBackupProblem* problem = nullptr);
// The warning for a file that DetectBackupFormat refused: its cause, or for a file that is simply
// no backup the text of notABackupKey in "TForm1".
std::string BackupProblemText(TBackupProblem problem, const TPath& fileName, const char* notABackupKey);
// For a restore: detects BackupFile's format, reads its index and fills the component boxes,
// ExternalDirs, UnknownItems and WithheldBoxes; an entry that a component owns is never an
// unknown entry. An older text backup gives its component line only: its body holds no folders
// or entries of an index. A file that cannot be read, or is no backup any more, shows
// "LANG_NOT_FOUND", a text backup with a line longer than any real one "LANG_END_FILE", and the
// program ends with exit code 1.
void ReadIndexFile(TWizardUi& ui, TWizardState& state);
// Closes the file and deletes the file named by path when it exists.
void DiscardBackupFile(tbase::UniqueHandle<tbase::FileHandleTraits>& file, const TPath& path);

}  // namespace kestrelle
