/*
 * Checks the component table and the backup lists made from it. It covers the order in which the
 * restore walks the boxes and the backup archives them, and the files and folder scans each box
 * archives. It checks that backup and restore name the same files except the journals, which boxes
 * carry follow-up steps, and which profile names IsComponentEntry counts as a component's. InTable
 * and InBackup look a box up in the two lists; the mail box has no backup component of its own, so
 * its files come through BackupMailFiles instead.
 */
#include "componenttable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "wizardstate.h"

namespace kestrelle {
namespace {

using Names = std::vector<std::string>;

// Linear search of the table by box; a box missing from it is reported as a test failure that
// names the box.
const TComponent& InTable(int box) {
  const auto& table = ComponentTable();
  const auto found = std::find_if(table.begin(), table.end(), [box](const TComponent& c) { return c.Box == box; });
  EXPECT_NE(found, table.end()) << box;
  return *found;
}

// Null when the backup has no component for the box, as for kBoxMail, which the expected order
// below leaves out.
const TBackupComponent* InBackup(int box) {
  for (const TBackupComponent& component : BackupComponents()) {
    if (component.Box == box) return &component;
  }
  return nullptr;
}

// The backup archives the components in the table's order, the mail after all of them, each
// component's files before its folder scans whatever the order of its pieces: the order of the
// entries that backups have always written.
TEST(Components, TheBackupTakesFilesBeforeFoldersInTheArchivesOrder) {
  std::vector<int> boxes;
  for (const TBackupComponent& component : BackupComponents()) boxes.push_back(component.Box);
  // The restore's order from the third test with kBoxMail removed, since the mail is archived
  // after all of these.
  EXPECT_EQ(boxes, (std::vector<int>{kBoxGeneral, kBoxAddressBooks, kBoxBookmarks, kBoxHistory, kBoxSidebars,
                                     kBoxUserStyles, kBoxPasswords, kBoxCookies, kBoxFormData, kBoxDownloads,
                                     kBoxCertificates, kBoxExtensions, kBoxCache}));

  const TBackupComponent* general = InBackup(kBoxGeneral);
  ASSERT_NE(general, nullptr);
  // Only the first three of general's 26 files and its last one are pinned down; a file added or
  // dropped anywhere shows in this count.
  ASSERT_EQ(general->Files.size(), 26u);
  EXPECT_EQ(Names(general->Files.begin(), general->Files.begin() + 3), (Names{"prefs.js", "user.js", "cookperm.txt"}));
  EXPECT_EQ(general->Files.back(), "content-prefs.sqlite");
  EXPECT_EQ(general->Folders, (std::vector<std::pair<std::string, std::string>>{{"microsummary-generators", "*.*"}}));

  // The restore extracts the password files' mask first; the backup still archives the named files first.
  ASSERT_EQ(InTable(kBoxPasswords).Pieces.size(), 2u);
  // The passwords' first piece is a mask with no named files, yet the backup puts signons.txt
  // through key3.db first and the "*.s" mask of the profile's own folder (the empty folder name)
  // after them.
  EXPECT_TRUE(InTable(kBoxPasswords).Pieces[0].Files.empty());
  const TBackupComponent* passwords = InBackup(kBoxPasswords);
  ASSERT_NE(passwords, nullptr);
  EXPECT_EQ(passwords->Files.front(), "signons.txt");
  EXPECT_EQ(passwords->Files.back(), "key3.db");
  EXPECT_EQ(passwords->Folders, (std::vector<std::pair<std::string, std::string>>{{"", "*.s"}}));

  EXPECT_EQ(InBackup(kBoxFormData)->Files, (Names{"formhistory.dat", "URL.tbl", "formhistory.sqlite"}));
  EXPECT_EQ(InBackup(kBoxDownloads)->Files, (Names{"downloads.sqlite", "downloads.rdf"}));
  EXPECT_EQ(InBackup(kBoxExtensions)->Folders,
            (std::vector<std::pair<std::string, std::string>>{
                {"extensions", "*.*"}, {"chrome", "*.*"}, {"searchplugins", "*.*"}}));
  EXPECT_TRUE(InBackup(kBoxCache)->Files.empty());
}

// The journals are restored when a backup holds them, and no backup takes them; the mail's search
// index comes with the whole mail only. Every other file is archived and restored alike.
TEST(Components, TheBackupAndTheRestoreTakeTheSameFilesButTheMarkedOnes) {
  EXPECT_EQ(InBackup(kBoxHistory)->Files, (Names{"history.dat", "bookmarks_history.sqlite", "places.sqlite",
                                                 "url-data.txt", "urlbarhistory.sqlite"}));
  EXPECT_EQ(InBackup(kBoxCookies)->Files, (Names{"cookies.txt", "cookies.sqlite"}));
  EXPECT_EQ(BackupMailFiles(true), (Names{"prefs.js", "mailViews.dat", "panacea.dat", "training.dat",
                                          "virtualFolders.dat", "folderTree.json", "traits.dat"}));
  // BackupMailFiles(false) is the true list with the search index appended, and it is what the
  // whole mail box archives.
  Names whole = BackupMailFiles(true);
  whole.push_back("global-messages-db.sqlite");
  EXPECT_EQ(BackupMailFiles(false), whole);
  EXPECT_EQ(BackupComponentFiles(kBoxMail), whole);
  // The account-settings box archives no files of its own.
  EXPECT_EQ(BackupComponentFiles(kBoxAccountSettingsOnly), Names{});

  for (const TComponent& component : ComponentTable()) {
    Names backedUp = BackupComponentFiles(component.Box);
    Names restored = RestoreComponentFiles(component.Box);
    // The set catches a file named twice in the restore list, which the size check below reports.
    std::set<std::string> unique(restored.begin(), restored.end());
    EXPECT_EQ(unique.size(), restored.size()) << "a file named twice in box " << component.Box;
    for (const std::string& file : backedUp) {
      EXPECT_TRUE(unique.count(file)) << "box " << component.Box << ": " << file;
      // After every backed-up file is erased, only the restore-only names remain; a backed-up file
      // that the restore lacks has already failed the check above.
      unique.erase(file);
    }
    Names restoreOnly(unique.begin(), unique.end());
    // The set's sorted order does not matter here, because at most one name is expected per box.
    const Names expected = component.Box == kBoxHistory   ? Names{"places.sqlite-journal"}
                           : component.Box == kBoxCookies ? Names{"cookies.sqlite-journal"}
                                                          : Names{};
    EXPECT_EQ(restoreOnly, expected) << "box " << component.Box;
  }
}

TEST(Components, TheRestoreWalksTheTableInItsOrder) {
  std::vector<int> boxes;
  for (const TComponent& component : ComponentTable()) boxes.push_back(component.Box);
  EXPECT_EQ(boxes, (std::vector<int>{kBoxGeneral, kBoxMail, kBoxAddressBooks, kBoxBookmarks, kBoxHistory, kBoxSidebars,
                                     kBoxUserStyles, kBoxPasswords, kBoxCookies, kBoxFormData, kBoxDownloads,
                                     kBoxCertificates, kBoxExtensions, kBoxCache}));
  // Only these two boxes are checked for follow-up steps, which come after their files are
  // restored.
  EXPECT_EQ(InTable(kBoxMail).FollowUp, TFollowUp::MailFolders);
  EXPECT_EQ(InTable(kBoxExtensions).FollowUp, TFollowUp::ExtensionSteps);
  const auto& extensions = InTable(kBoxExtensions).Pieces;
  // Exactly one extensions piece holds the user styles, whose paths UserStyles gives below the
  // chrome folder.
  EXPECT_EQ(
      std::count_if(extensions.begin(), extensions.end(), [](const TComponentPiece& p) { return p.HoldsUserStyles; }),
      1);
  EXPECT_EQ(UserStyles(), (Names{"chrome\\userContent.css", "chrome\\userChrome.css"}));
  EXPECT_EQ(PieceFiles(InTable(kBoxSidebars).Pieces.front()), Names{"panels.rdf"});
}

TEST(Components, AComponentOwnsItsFilesFoldersMasksAndTheMailStores) {
  const struct {
    const char* Name;
    bool Owned;
  } cases[] = {
      {"prefs.js", true},
      {"PREFS.JS", true},
      {"places.sqlite-journal", true},  // restored only, still the history's
      {"global-messages-db.sqlite", true},
      {"abook.mab", true},               // by the address books' mask
      {"x.S", true},                     // the passwords' mask, in any case
      {"chrome", true},                  // a folder of a component
      {"chrome\\userChrome.css", true},  // a file below one
      {"Mail", true},
      {"imapmail", true},
      {"cache", true},
      {"notes.txt", false},
      {"prefs.js.bak", false},
      {"Mailbox", false},
  };
  // "PREFS.JS" and "x.S" being owned shows that matching ignores letter case; "prefs.js.bak" and
  // "Mailbox" not being owned shows that a name must match whole, not by its beginning.
  for (const auto& c : cases) EXPECT_EQ(IsComponentEntry(TPath::FromUtf8(c.Name)), c.Owned) << c.Name;
}

}  // namespace
}  // namespace kestrelle
