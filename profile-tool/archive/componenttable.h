// The components of a profile that a backup takes and a restore writes back, each written down
// once: its check box, the files it names, the folders it scans and their masks. The backup and
// the restore walk them in orders of their own; both are views of the one table, so a file added
// to a component is archived and restored alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pathname.h"

namespace kestrelle {

// Which runs take a file that a component names.
enum class TFileTaken {
  Always,
  // Restored when a backup holds it; the backup itself never takes it.
  RestoreOnly,
  // The backup takes it with the whole mail only, not with the account settings alone.
  WholeMailOnly,
};

struct TComponentFile {
  const char* Name;
  TFileTaken Taken = TFileTaken::Always;
};

// One extraction of a component: a list of files, or a folder (empty: the profile itself) and a
// mask.
struct TComponentPiece {
  std::vector<TComponentFile> Files = {};
  std::string Folder = {};
  std::string Mask = {};
  // The folder holds the user styles, which come only with their own component.
  bool HoldsUserStyles = false;
};

// What the restore does once a component's pieces are extracted.
enum class TFollowUp { None, MailFolders, ExtensionSteps };

struct TComponent {
  int Box;
  // The application type that does not use it, 0 when every type does; see ComponentsWithheld.
  uint8_t NotForType;
  const char* TaskKey;
  const char* DoneKey;
  std::vector<TComponentPiece> Pieces;
  TFollowUp FollowUp = TFollowUp::None;
};

// Every component, in the order in which the restore extracts them.
const std::vector<TComponent>& ComponentTable();
// The names of a piece's files, all of them: the restore extracts what the backup may hold.
std::vector<std::string> PieceFiles(const TComponentPiece& piece);

// A component as the backup takes it: its files, then its folder scans.
struct TBackupComponent {
  int Box;
  std::vector<std::string> Files;
  std::vector<std::pair<std::string, std::string>> Folders;  // folder (empty: the profile) and mask
};
// The components in the order in which they enter the archive. The mail is not among them: its
// files come after all of them (BackupMailFiles).
const std::vector<TBackupComponent>& BackupComponents();
// The mail's files in the order in which they enter the archive.
std::vector<std::string> BackupMailFiles(bool settingsOnly);

// The boxes of the components that a restore of a backup of backupType (0: unknown) into an
// application of appType (0: unknown, as a portable profile's, which withholds nothing) does not
// offer as chosen: those that appType does not use, when the
// backup is another application's, whose files would lie where nothing reads them. The type's
// own backup brings back what its profile kept after all (Thunderbird's "cookies.sqlite", for
// the sign-in of mail accounts), except Firefox's mail and address books, whose settings the
// prefs filter takes out of its "prefs.js" in any case.
std::vector<int> ComponentsWithheld(uint8_t backupType, uint8_t appType);

// The files that the backup takes by name for the component of box number (1 to 15), in the
// order they enter the archive, the whole mail's for the mail.
std::vector<std::string> BackupComponentFiles(int box);
// The files that the restore extracts by name for the component of box number (1 to 15).
std::vector<std::string> RestoreComponentFiles(int box);

// The user styles, which the extensions' "chrome" folder holds too.
const std::vector<std::string>& UserStyles();
// The mail folders of the mail component, which the restore extracts whole.
inline constexpr const char* kMailFolders[] = {"ImapMail", "Mail", "News"};

// A folder (relative to the profile, or an account's own) and a mask that the backup scans it with.
struct TFolderMask {
  const char* Folder;
  const char* Mask;
};
// The profile's mail folders as the backup scans them, in the order they enter the archive: whole,
// or only the account settings that lie at the top of each.
const std::vector<TFolderMask>& MailFolderMasks(bool settingsOnly);
// The masks with which a mail folder outside the profile is scanned.
const std::vector<const char*>& ExternalMailMasks(bool settingsOnly);

// The data of well-known extensions, which the backup takes with the extensions and the restore
// extracts too: a file or a whole folder at the top of the profile.
struct TExtensionData {
  const char* Name;
  bool IsFolder;
};
const std::vector<TExtensionData>& ExtensionDataList();

// What shows that a profile holds a component: any of the files, or a file at the top of the
// profile that one of the masks matches. The general settings are always there, and the mail,
// the extensions and the cache are told by the accounts and the folders below.
struct TComponentMarkers {
  int Box;
  std::vector<const char*> Masks;
  std::vector<const char*> Files;
};
const std::vector<TComponentMarkers>& ComponentMarkers();
// The folders whose presence offers the extensions and the cache.
inline constexpr char kExtensionsMarker[] = "Extensions";
inline constexpr char kCacheMarker[] = "Cache";

// Whether a name at the top of the profile, a file's or a folder's, is one that a component
// restores ("prefs.js", "abook.mab", "chrome", "Mail"), in any case of A to Z: such a name is
// never restored as an unknown entry, past the component's own choice and the prefs filter.
bool IsComponentEntry(const TPath& name);

// Whether path names the profile's "prefs.js" as Windows resolves it, "prefs.js." and "PREFS.JS"
// too; profileDir ends with a backslash.
bool IsProfilePrefsPath(const TPath& profileDir, const TPath& path);

}  // namespace kestrelle
