/*
 * Holds the one table of profile components and derives from it every list the backup and the
 * restore use. The table, the backup view and the user styles are each built once, on first call,
 * as function-local statics; the other functions rebuild their lists on each call.
 * BackupComponents and BackupMailFiles filter each file by its TFileTaken mark, while
 * RestoreComponentFiles and PieceFiles keep every name. ComponentsWithheld reads the table's
 * NotForType field, and IsComponentEntry matches a top-level name against every file, folder and
 * mask in the table, plus the mail folders.
 */
#include "componenttable.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "diskname.h"
#include "storednames.h"
#include "stringrules.h"
#include "wizardstate.h"

namespace kestrelle {

namespace {

// A piece that lists files and leaves Folder and Mask empty; BackupComponents decides file against
// folder piece by whether this list is empty, so an empty list here would be scanned as a folder.
TComponentPiece Files(std::vector<TComponentFile> files) {
  return {.Files = std::move(files)};
}
// An empty folder scans the top of the profile itself; the mask defaults to every file.
TComponentPiece Folder(std::string folder, std::string mask = "*.*") {
  return {.Folder = std::move(folder), .Mask = std::move(mask)};
}
// Only the extensions' "chrome" folder uses this, since it also holds the files that the user
// styles component names.
TComponentPiece FolderWithUserStyles(std::string folder) {
  return {.Folder = std::move(folder), .Mask = "*.*", .HoldsUserStyles = true};
}

// A short name for the table rows, where the full enum name would crowd the file lists.
constexpr TFileTaken kRestoreOnly = TFileTaken::RestoreOnly;

// RestoreOnly is never taken, WholeMailOnly only when settingsOnly is false, and Always in every
// case; for example "global-messages-db.sqlite" with settingsOnly true gives false.
bool TakenByBackup(const TComponentFile& file, bool settingsOnly) {
  if (file.Taken == TFileTaken::RestoreOnly) return false;
  return file.Taken != TFileTaken::WholeMailOnly || !settingsOnly;
}

}  // namespace

const std::vector<std::string>& UserStyles() {
  static const std::vector<std::string> styles = RestoreComponentFiles(kBoxUserStyles);
  return styles;
}

// The files of each component stand in the order in which the backup archives them; the restore
// matches every entry against the whole list, so their order is the backup's alone. The pieces
// stand in the restore's order; the backup takes a component's files before its folders.
const std::vector<TComponent>& ComponentTable() {
  // Some files stand in two components ("places.sqlite" in bookmarks and history, "key3.db" in
  // passwords and certificates), so either component's choice brings them.
  static const std::vector<TComponent> components = {
      {kBoxGeneral,
       0,
       "LANG_AKCE_OBECNE1",
       "LANG_AKCE_OBECNE_R_OK",
       {Files({{"prefs.js"},
               {"user.js"},
               {"cookperm.txt"},
               {"hostperm.1"},
               {"permissions.sqlite"},
               {"mimeTypes.rdf"},
               {"ac-weights.txt"},
               {"localstore.rdf"},
               {"persdict.dat"},
               {"search.rdf"},
               {"search.json"},
               {"search.sqlite"},
               {"listing-downloaded.xml"},
               {"listing-uploaded.xml"},
               {"sessionstore.js"},
               {"urlclassifier.sqlite"},
               {"urlclassifier2.sqlite"},
               {"urlclassifier3.sqlite"},
               {"urlclassifierkey3.txt"},
               {"urlclassifierkey4.txt"},
               {"kf.txt"},
               {"webappsstore.sqlite"},
               {"blocklist.xml"},
               {"metrics.xml"},
               {"metrics-config.xml"},
               {"content-prefs.sqlite"}}),
        Folder("microsummary-generators")}},
      {kBoxMail,
       kAppFirefox,
       "LANG_AKCE_MAIL1",
       "LANG_AKCE_MAIL_R_OK",
       {Files({{"prefs.js"},
               {"mailViews.dat"},
               {"panacea.dat"},
               {"training.dat"},
               {"virtualFolders.dat"},
               {"folderTree.json"},
               {"traits.dat"},
               {"global-messages-db.sqlite", TFileTaken::WholeMailOnly}})},
       TFollowUp::MailFolders},
      {kBoxAddressBooks, kAppFirefox, "LANG_KONTATKY1", "LANG_AKCE_KONTAKTY_R_OK", {Folder("", "*.mab")}},
      {kBoxBookmarks,
       kAppThunderbird,
       "LANG_FAVORITES1",
       "LANG_AKCE_FAVORITES_R_OK",
       {Files({{"bookmarks.html"},
               {"bookmarks.bak"},
               {"bookmarks_history.sqlite"},
               {"places.sqlite"},
               {"places.sqlite-journal"},
               {"bookmarks.postplaces.html"},
               {"bookmarks.preplaces.html"}}),
        Folder("bookmarkbackups")}},
      {kBoxHistory,
       kAppThunderbird,
       "LANG_HISTORIE1",
       "LANG_AKCE_HISTORIE_R_OK",
       {Files({{"history.dat"},
               {"bookmarks_history.sqlite"},
               {"places.sqlite"},
               {"places.sqlite-journal", kRestoreOnly},
               {"url-data.txt"},
               {"urlbarhistory.sqlite"}})}},
      {kBoxSidebars, kAppThunderbird, "LANG_PANELY1", "LANG_AKCE_PANELY_R_OK", {Files({{"panels.rdf"}})}},
      {kBoxUserStyles,
       0,
       "LANG_STYLY1",
       "LANG_AKCE_STYLY_R_OK",
       {Files({{"chrome\\userContent.css"}, {"chrome\\userChrome.css"}})}},
      {kBoxPasswords,
       0,
       "LANG_HESLA1",
       "LANG_AKCE_HESLA_R_OK",
       {Folder("", "*.s"), Files({{"signons.txt"},
                                  {"signons2.txt"},
                                  {"signons3.txt"},
                                  {"signons4.txt"},
                                  {"signons5.txt"},
                                  {"signons.sqlite"},
                                  {"key3.db"}})}},
      {kBoxCookies,
       kAppThunderbird,
       "LANG_COOKIES1",
       "LANG_AKCE_COOKIES_R_OK",
       {Files({{"cookies.txt"}, {"cookies.sqlite"}, {"cookies.sqlite-journal", kRestoreOnly}})}},
      {kBoxFormData,
       kAppThunderbird,
       "LANG_FORMULAR1",
       "LANG_AKCE_FORMULARE_R_OK",
       {Files({{"formhistory.dat"}, {"URL.tbl"}, {"formhistory.sqlite"}}), Folder("", "*.w")}},
      {kBoxDownloads,
       kAppThunderbird,
       "LANG_DOWNLOAD1",
       "LANG_AKCE_SOUBORY_R_OK",
       {Files({{"downloads.sqlite"}, {"downloads.rdf"}})}},
      {kBoxCertificates,
       0,
       "LANG_CERTIF1",
       "LANG_CERTIF_R_OK",
       {Files({{"cert7.db"}, {"cert8.db"}, {"key3.db"}, {"secmod.db"}, {"cert_override.txt"}}), Folder("cert7.dir"),
        Folder("cert8.dir")}},
      {kBoxExtensions,
       kAppMozilla,
       "LANG_EXTENSIONS1",
       "LANG_AKCE_EXTENSIONS_R_OK",
       {Files({{"extensions.rdf"}, {"extensions.log"}}), Folder("extensions"), FolderWithUserStyles("chrome"),
        Folder("searchplugins")},
       TFollowUp::ExtensionSteps},
      {kBoxCache, kAppMozilla, "LANG_CACHE1", "LANG_AKCE_CACHE_R_OK", {Folder("cache")}},
  };
  return components;
}

// Ignores each file's Taken mark, so RestoreOnly names are listed too; a folder piece gives an
// empty list.
std::vector<std::string> PieceFiles(const TComponentPiece& piece) {
  std::vector<std::string> names;
  for (const TComponentFile& file : piece.Files) names.emplace_back(file.Name);
  return names;
}

// Built once from the table. A piece without files becomes a folder scan, and files pass
// TakenByBackup with settingsOnly false, so only RestoreOnly files drop out. History, for example,
// keeps five of its six files and leaves out "places.sqlite-journal".
const std::vector<TBackupComponent>& BackupComponents() {
  static const std::vector<TBackupComponent> components = [] {
    std::vector<TBackupComponent> view;
    for (const TComponent& component : ComponentTable()) {
      // The mail is left out here because its files depend on settingsOnly; BackupMailFiles
      // supplies them.
      if (component.Box == kBoxMail) continue;
      TBackupComponent& taken = view.emplace_back(TBackupComponent{component.Box, {}, {}});
      for (const TComponentPiece& piece : component.Pieces) {
        if (piece.Files.empty()) {
          taken.Folders.emplace_back(piece.Folder, piece.Mask);
          continue;
        }
        for (const TComponentFile& file : piece.Files) {
          if (TakenByBackup(file, false)) taken.Files.emplace_back(file.Name);
        }
      }
    }
    return view;
  }();
  return components;
}

// Walks only the mail row. With settingsOnly true it gives seven names; with false it gives all
// eight, including "global-messages-db.sqlite".
std::vector<std::string> BackupMailFiles(bool settingsOnly) {
  std::vector<std::string> files;
  for (const TComponent& component : ComponentTable()) {
    if (component.Box != kBoxMail) continue;
    for (const TComponentPiece& piece : component.Pieces) {
      for (const TComponentFile& file : piece.Files) {
        if (TakenByBackup(file, settingsOnly)) files.emplace_back(file.Name);
      }
    }
  }
  return files;
}

// Only components whose NotForType equals appType can be withheld. They are withheld when the
// backup comes from another type, or, for appType kAppFirefox, when they are the mail or the
// address books. Trace: backupType and appType both kAppFirefox leaves the two Firefox-marked
// rows, mail and address books, which are still withheld by settingsFiltered. Both kAppThunderbird
// withholds nothing, and appType 0 withholds nothing because no row has NotForType equal to 0
// there.
std::vector<int> ComponentsWithheld(uint8_t backupType, uint8_t appType) {
  std::vector<int> boxes;
  for (const TComponent& component : ComponentTable()) {
    // NotForType 0 is a component for every type, and a target of no known type (a portable
    // profile) has no use that could be told from another's.
    if (component.NotForType == 0 || component.NotForType != appType) continue;
    const bool settingsFiltered =
        appType == kAppFirefox && (component.Box == kBoxMail || component.Box == kBoxAddressBooks);
    if (backupType != appType || settingsFiltered) boxes.push_back(component.Box);
  }
  return boxes;
}

// The mail goes through BackupMailFiles with settingsOnly false; a box with no row gives an empty
// list.
std::vector<std::string> BackupComponentFiles(int box) {
  if (box == kBoxMail) return BackupMailFiles(false);
  for (const TBackupComponent& component : BackupComponents()) {
    if (component.Box == box) return component.Files;
  }
  return {};
}

// Every named file of the box's rows, with all Taken marks, in table order; folder pieces add
// nothing, and an unknown box gives an empty list.
std::vector<std::string> RestoreComponentFiles(int box) {
  std::vector<std::string> files;
  for (const TComponent& component : ComponentTable()) {
    if (component.Box != box) continue;
    for (const TComponentPiece& piece : component.Pieces) {
      for (const TComponentFile& file : piece.Files) files.emplace_back(file.Name);
    }
  }
  return files;
}

// The whole scan builds one "*.*" entry per folder in kMailFolders order; the settings scan keeps
// only the top-level .dat and .rdf files of Mail and ImapMail, and the .msf and .rc files of News.
const std::vector<TFolderMask>& MailFolderMasks(bool settingsOnly) {
  static const std::vector<TFolderMask> whole = [] {
    std::vector<TFolderMask> masks;
    for (const char* folder : kMailFolders) masks.push_back({folder, "*.*"});
    return masks;
  }();
  static const std::vector<TFolderMask> settings = {{"Mail", "*.dat"},     {"Mail", "*.rdf"}, {"ImapMail", "*.dat"},
                                                    {"ImapMail", "*.rdf"}, {"News", "*.msf"}, {"News", "*.rc"}};
  return settingsOnly ? settings : whole;
}

// The same choice for a mail folder outside the profile: everything, or the four settings masks.
const std::vector<const char*>& ExternalMailMasks(bool settingsOnly) {
  static const std::vector<const char*> whole = {"*.*"};
  static const std::vector<const char*> settings = {"*.dat", "*.rdf", "*.msf", "*.rc"};
  return settingsOnly ? settings : whole;
}

// IsFolder true means the name is a folder taken whole; false means a single file.
const std::vector<TExtensionData>& ExtensionDataList() {
  static const std::vector<TExtensionData> list = {
      {"adblockplus", true},     {"bookmarks.xml", false},     {"clipdat.rdf", false},
      {"colorzilla", true},      {"crashrecovery.dat", false}, {"GoogleToolbarData", true},
      {"gm_scripts", true},      {"forecastfox", true},        {"ChatZilla", true},
      {"storage.sdb", false},    {"menuedit.rdf", false},      {"mousegestures.rdf", false},
      {"prefbar.rdf", false},    {"ScrapBook", true},          {"stylish.rdf", false},
      {"session.rdf", false},    {"tabextensions.js", false},  {"tabextensions.rdf", false},
      {"viewSource.xml", false},
  };
  return list;
}

// Several rows share a file ("places.sqlite", "key3.db"), so one file can show more than one
// component.
const std::vector<TComponentMarkers>& ComponentMarkers() {
  static const std::vector<TComponentMarkers> markers = {
      {kBoxAddressBooks, {}, {"abook.mab"}},
      {kBoxBookmarks, {}, {"bookmarks.html", "bookmarks_history.sqlite", "places.sqlite"}},
      {kBoxHistory, {}, {"history.dat", "bookmarks_history.sqlite", "places.sqlite"}},
      {kBoxSidebars, {}, {"panels.rdf"}},
      {kBoxUserStyles, {}, {"chrome\\userChrome.css", "chrome\\userContent.css"}},
      {kBoxPasswords, {"*.s"}, {"signons.txt", "signons2.txt", "signons3.txt", "signons4.txt", "signons.sqlite"}},
      {kBoxCookies, {}, {"cookies.txt", "cookies.sqlite"}},
      {kBoxFormData, {"*.w"}, {"formhistory.dat", "formhistory.sqlite"}},
      {kBoxDownloads, {}, {"downloads.rdf", "downloads.sqlite"}},
      {kBoxCertificates, {}, {"key3.db", "cert7.db", "cert8.db", "secmod.db"}},
  };
  return markers;
}

bool IsComponentEntry(const TPath& entryName) {
  const std::string& name = entryName.Utf8();
  const auto owns = [&name](std::string_view entry) {
    return tbase::EqualsNoCaseAZ(entry, name) || tbase::StartsWithNoCaseAZ(entry, name + "\\");
  };
  for (const TComponent& component : ComponentTable()) {
    for (const TComponentPiece& piece : component.Pieces) {
      for (const TComponentFile& file : piece.Files) {
        if (owns(file.Name)) return true;
      }
      if (piece.Folder.empty() ? MatchesFileSpec(name, piece.Mask) : owns(piece.Folder)) return true;
    }
  }
  return std::any_of(std::begin(kMailFolders), std::end(kMailFolders), owns);
}

// When the profile's own "prefs.js" cannot be resolved, the result is false for every path.
bool IsProfilePrefsPath(const TPath& profileDir, const TPath& path) {
  // As Windows resolves them: trailing dots and blanks dropped, "." and ".." followed, unless the
  // path is in the form as written.
  const std::wstring prefs = ResolvedPath((profileDir + "prefs.js").Utf8());
  // Only A to Z can change case in that name.
  return !prefs.empty() && tbase::EqualsNoCaseAZ(ResolvedPath(path.Utf8()), prefs);
}

}  // namespace kestrelle
