#include "restore.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zip.h>

#include <algorithm>
#include <atomic>

#include "ansistr.h"
#include "apptypes.h"
#include "archivefixtures.h"
#include "backuptask.h"
#include "filewriters.h"
#include "fixtures.h"
#include "handleowners.h"
#include "indexfile.h"
#include "l10n.h"
#include "okna.h"
#include "recordingrestoreui.h"
#include "scopeguard.h"
#include "stringrules.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "utf8codec.h"
#include "zaloha.h"
#include "zipfactory.h"

namespace kestrelle {
namespace {

// The folder value of "prefs.js" for a path given as text.
std::string PrefValueOf(const std::string& path) {
  return PathToPrefValue(TPath::FromUtf8(path));
}

using test::ReadFileText;
using test::Tree;
using test::WriteFileText;

const std::string kThunderbirdPrefs =
    "# Mozilla User Preferences\r\n"
    "\r\n"
    "user_pref(\"browser.cache.disk.parent_directory\", \"C:\\\\Temp\");\r\n"
    "user_pref(\"ldap_2.servers.pab.filename\", \"abook.mab\");\r\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\r\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\r\n"
    "user_pref(\"mailnews.start_page.enabled\", false);\r\n"
    "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n"
    "user_pref(\"signon.SignonFileName\", \"12345.s\");\r\n";

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::NewTempFolder(folders_);
    source_ = folders_.Folder(root_ + "source") + "\\";
    profile_ = folders_.Folder(root_ + "profile") + "\\";
    archive_ = root_ + "backup.kst";
    state_ = test::RestoreState(archive_, TBackupFormat::Zip, profile_, kAppThunderbird);
  }

  void Source(const std::string& relative, const std::string& content) { folders_.File(source_ + relative, content); }
  void Target(const std::string& relative, const std::string& content) { folders_.File(profile_ + relative, content); }

  // The source profile archived as a backup lays it out: every file by its name relative to the
  // profile, the files of each external folder under that folder's parent, the index last.
  void Backup(const std::vector<std::string>& externalDirs = {}, const std::string& password = "",
              const std::vector<TUnknowItem>& unknown = {}) {
    TWizardState backup = test::BackupState(source_, "", state_.AppType);
    backup.ExternalDirs = test::Ps(externalDirs);
    for (auto& box : backup.CheckBoxes) box.Checked = true;
    TBackupTask task(source_);
    task.AddFolder("", "*.*");
    for (const std::string& dir : externalDirs) {
      task.ScanFolder(SplitPath(test::P(dir), TPathPart::Name).Utf8(), "*.*",
                      SplitPath(test::P(dir), TPathPart::Parent).Utf8() + "\\");
    }
    test::TRecordingUi ui;
    WriteIndexFile(ui, backup, task, unknown);
    TZipFactory zip(ui, backup, test::P(archive_), test::P(source_), password);
    zip.SetReplaceArchive(true);
    ASSERT_TRUE(zip.AddTask(task));
    DeleteFileA((source_ + kIndexFileName).c_str());
    ASSERT_TRUE(ui.ZipErrors.empty());
  }

  void Check(std::initializer_list<int> boxes) {
    for (auto& box : state_.CheckBoxes) box.Checked = false;
    for (int box : boxes) state_.CheckBoxes[static_cast<size_t>(box)].Checked = true;
  }
  void CheckAll() {
    for (int n = 1; n <= 15; ++n) state_.CheckBoxes[static_cast<size_t>(n)].Checked = n != 7;
  }

  // The restore, which a fatal error ends through Halt.
  void Run() {
    try {
      RestoreProfile(ui_, state_);
    } catch (const TProgramHalted&) {
    }
  }

  std::string Text(const char* section, const char* key) { return L10n().GetText(section, key); }
  // The one question of a restore about folders outside the profile, as the recording window shows it.
  std::string OutsideQuestion(const std::string& folders) {
    return Text("TForm1", "LANG_QUESTION") + ": " + Text("Kestrelle14", "LANG_OUTSIDE_QUESTION") + "\r\n\r\n" + folders;
  }

  test::TProgramSettings settings_{"[General]\r\n"};
  test::TFolderFixture folders_;
  test::TRecordingRestoreUi ui_;
  TWizardState state_;
  std::string root_, source_, profile_, archive_;
};

TEST_F(Restore, EveryComponentRestoresItsFilesByteForByteAndReportsItsDoneText) {
  state_.AppType = kAppMozilla;
  const std::string binary("\0\x01\xff\r\n\x80 end", 10);
  Source("prefs.js", "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n");
  Source("abook.mab", binary);
  Source("bookmarks.html", "<html>");
  Source("bookmarkbackups\\bookmarks-2026-12-01.json", "{}");
  Source("history.dat", "h");
  Source("panels.rdf", "p");
  Source("chrome\\userChrome.css", "#a {}");
  Source("12345.s", "s");
  Source("cookies.txt", "c");
  Source("formhistory.dat", "f");
  Source("downloads.rdf", "d");
  Source("cert8.db", binary);
  Source("Mail\\Local Folders\\Inbox", std::string(300000, 'm'));
  Backup();
  // All but Extensions and Cache, of which this profile holds nothing: a backup would not have
  // offered them.
  Check({1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13});
  Run();

  EXPECT_EQ(Tree(profile_), Tree(source_));
  for (const std::string& name : Tree(source_)) {
    if (name.back() == '\\' || name == "prefs.js") continue;
    EXPECT_EQ(ReadFileText(profile_ + name), ReadFileText(source_ + name)) << name;
  }
  // Extensions and Cache were not chosen: neither task nor done text for them.
  for (const char* done :
       {"LANG_AKCE_OBECNE_R_OK", "LANG_AKCE_MAIL_R_OK", "LANG_AKCE_KONTAKTY_R_OK", "LANG_AKCE_FAVORITES_R_OK",
        "LANG_AKCE_HISTORIE_R_OK", "LANG_AKCE_PANELY_R_OK", "LANG_AKCE_STYLY_R_OK", "LANG_AKCE_HESLA_R_OK",
        "LANG_AKCE_COOKIES_R_OK", "LANG_AKCE_FORMULARE_R_OK", "LANG_AKCE_SOUBORY_R_OK", "LANG_CERTIF_R_OK"}) {
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", done))) << done;
  }
  EXPECT_FALSE(ui_.HasCall("action " + Text("TForm1", "LANG_EXTENSIONS1")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
  EXPECT_TRUE(ui_.ZipErrors.empty());
  EXPECT_TRUE(ui_.FinalPage);
  EXPECT_EQ(ui_.FinalFailure, "");
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
}

TEST_F(Restore, ACancelledPasswordListsTheEncryptedEntriesAsNotRestored) {
  Source("prefs.js", kThunderbirdPrefs);
  Source("abook.mab", "book");
  Backup({}, "right");
  Check({1, 3});
  // Every prompt is cancelled.
  Run();
  const std::string text = Text("Kestrelle14", "LANG_ENTRY_NO_PASSWORD");
  const std::string notRestored = Text("Kestrelle14", "LANG_NOT_RESTORED");
  EXPECT_TRUE(ui_.HasLine(notRestored + FormatFirst(text, "\"prefs.js\""))) << ui_.Lines().front();
  EXPECT_TRUE(ui_.HasLine(notRestored + FormatFirst(text, "\"abook.mab\"")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_OBECNE_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{});
}

// The components that an application does not use by its kind: what was chosen is restored and
// reported (Thunderbird's own backup holds its cookies, for the sign-in of mail accounts). One that
// was withheld, not offered as chosen, is named with the reason instead of passed over in silence.
TEST_F(Restore, ComponentsThatTheTypeLacksAreRestoredWhenChosenAndNamedWhenWithheld) {
  struct Case {
    uint8_t type;
    std::vector<int> boxes;
    std::vector<std::string> files;
    std::vector<const char*> doneKeys;
  } cases[] = {
      {2,
       {2, 3},
       {"mailViews.dat", "abook.mab", "Mail\\Local Folders\\Inbox"},
       {"LANG_AKCE_MAIL_R_OK", "LANG_AKCE_KONTAKTY_R_OK"}},
      {3,
       {4, 5, 6, 10, 11, 12},
       {"bookmarks.html", "history.dat", "panels.rdf", "cookies.sqlite", "formhistory.dat", "downloads.rdf"},
       {"LANG_AKCE_FAVORITES_R_OK", "LANG_AKCE_HISTORIE_R_OK", "LANG_AKCE_PANELY_R_OK", "LANG_AKCE_COOKIES_R_OK",
        "LANG_AKCE_FORMULARE_R_OK", "LANG_AKCE_SOUBORY_R_OK"}},
      {1,
       {14, 15},
       {"extensions\\{id}\\install.rdf", "cache\\_CACHE_MAP_"},
       {"LANG_AKCE_EXTENSIONS_R_OK", "LANG_AKCE_CACHE_R_OK"}},
  };
  for (const Case& c : cases) {
    for (const bool withheld : {false, true}) {
      SCOPED_TRACE(std::to_string(c.type) + (withheld ? " withheld" : " chosen"));
      test::RemoveTree(profile_);
      folders_.Folder(profile_);
      ui_ = {};
      state_.AppType = c.type;
      for (const std::string& file : c.files) Source(file, "x");
      Backup();
      Check({});
      state_.WithheldBoxes.clear();
      for (int box : c.boxes) {
        if (withheld) {
          state_.WithheldBoxes.push_back(box);
        } else {
          state_.CheckBoxes[static_cast<size_t>(box)].Checked = true;
        }
      }
      Run();
      std::vector<std::string> lines;
      if (withheld) {
        EXPECT_EQ(Tree(profile_), std::vector<std::string>{});
        for (const std::string& call : ui_.Calls) EXPECT_NE(call.rfind("action ", 0), 0u) << call;
        for (int box : c.boxes) {
          lines.push_back(FormatFirst(Text("Kestrelle14", "LANG_NOT_FOR_APP"),
                                      Text("TForm1", ("LANG_CHECKBOX" + std::to_string(box)).c_str())));
        }
      } else {
        EXPECT_EQ(Tree(profile_), Tree(source_));
        for (const char* key : c.doneKeys) lines.push_back(Text("Kestrelle14", key));
      }
      EXPECT_EQ(ui_.Lines(), lines);
      EXPECT_EQ(ui_.Calls.front(), "max 100");
      EXPECT_EQ(ui_.Calls.back(), "position 100");
      EXPECT_TRUE(ui_.FinalPage);
      // Nothing chosen was skipped.
      EXPECT_EQ(ui_.FinalFailure, "");
      test::RemoveTree(source_);
      folders_.Folder(source_);
    }
  }
}

// The mail of a backup of the account settings only is offered, and withheld, as its own box: the
// report names that box, not the mail component the backup did not hold.
TEST_F(Restore, AWithheldAccountSettingsBackupIsNamedByItsOwnBox) {
  state_.AppType = kAppFirefox;
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  Backup();
  Check({});
  state_.WithheldBoxes = {kBoxAccountSettingsOnly};
  Run();
  EXPECT_EQ(ui_.Lines(), std::vector<std::string>{
                             FormatFirst(Text("Kestrelle14", "LANG_NOT_FOR_APP"), Text("TForm1", "LANG_CHECKBOX7"))});
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{});
  EXPECT_EQ(ui_.FinalFailure, "");
}

// A portable profile's application is not known: nothing of a backup is withheld from it, and a
// Firefox backup restored into it as offered brings back its settings, styles, passwords and
// certificates.
TEST_F(Restore, AFirefoxBackupIntoAPortableProfileBringsBackWhatItHolds) {
  const std::string prefs = "user_pref(\"browser.startup.page\", 3);\r\n";
  Source("prefs.js", prefs);
  Source("places.sqlite", "places");
  Source("chrome\\userChrome.css", "#a {}");
  Source("signons.sqlite", "signons");
  Source("cert8.db", "certificates");
  TWizardState backup = test::BackupState(source_, archive_, kAppFirefox);
  test::TRecordingUi backupUi;
  ReadProfileComponents(backupUi, backup, true);
  ASSERT_TRUE(BackupProfile(backupUi, backup, {}).Succeeded);

  state_ = test::RestoreState(archive_, TBackupFormat::Zip, profile_, 0);
  state_.ProfileList.clear();
  state_.ListBox2.Clear();
  state_.PortableProfileDir = test::P(profile_);
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.WithheldBoxes, std::vector<int>{});
  for (int box : {kBoxGeneral, kBoxBookmarks, kBoxUserStyles, kBoxPasswords, kBoxCertificates}) {
    EXPECT_TRUE(state_.CheckBoxes[static_cast<size_t>(box)].Checked) << box;
  }
  Run();
  EXPECT_EQ(Tree(profile_), Tree(source_));
  for (const std::string& name : Tree(source_)) {
    if (name.back() == '\\') continue;
    EXPECT_EQ(ReadFileText(profile_ + name), ReadFileText(source_ + name)) << name;
  }
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_OBECNE_R_OK")));
  for (const std::string& line : ui_.Lines()) EXPECT_EQ(line.find("Not restored"), std::string::npos) << line;
  EXPECT_EQ(ui_.FinalFailure, "");
}

TEST_F(Restore, NothingCheckedStillEndsTheBarAtItsMaximumAndLeavesTheProfileAlone) {
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  Backup();
  Target("prefs.js", "user_pref(\"mail.server.server1.type\", \"pop3\");\n\n");
  Check({});
  Run();
  std::vector<std::string> positions;
  for (const std::string& call : ui_.Calls) {
    if (call.rfind("position", 0) == 0 || call.rfind("max", 0) == 0) positions.push_back(call);
  }
  EXPECT_EQ(positions, (std::vector<std::string>{"max 100", "position 0", "position 100"}));
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "user_pref(\"mail.server.server1.type\", \"pop3\");\n\n");
  EXPECT_TRUE(ui_.FinalPage);
}

// The bar shows the bytes written of all that the chosen components take: it moves through a
// large mailbox as it is written, instead of standing still until the component is done.
TEST_F(Restore, TheBarMovesWithTheBytesOfAllThatIsRestored) {
  const std::string inbox = test::Incompressible(5 * (1u << 20) + 77);
  Source("prefs.js", kThunderbirdPrefs);
  Source("abook.mab", std::string(1000, 'a'));
  Source("Mail\\Local Folders\\Inbox", inbox);
  Source("cookies.sqlite", "not chosen");
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE(password);
    ui_ = {};
    Backup({}, password);
    state_.Password = password;
    Check({1, 2, 3});
    Run();
    ASSERT_EQ(ReadFileText(profile_ + "Mail\\Local Folders\\Inbox"), inbox);
    // "prefs.js" comes with General settings and again with the mail.
    const int64_t total =
        2 * static_cast<int64_t>(kThunderbirdPrefs.size()) + 1000 + static_cast<int64_t>(inbox.size());
    std::vector<int64_t> shown;
    for (const std::string& call : ui_.Calls) {
      if (call.rfind("bar ", 0) != 0) continue;
      ASSERT_TRUE(call.ends_with("/" + std::to_string(total))) << call;
      shown.push_back(std::stoll(call.substr(4)));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), total);
    const int64_t before = total - static_cast<int64_t>(inbox.size());
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [&](int64_t done) { return done > before && done < total; }), 3)
        << "the bar jumped over the mailbox";
    EXPECT_EQ(ui_.Calls.back(), "position 100");
  }
}

TEST_F(Restore, AddressBooksAloneLeaveTheProfilesOwnPrefsByteForByte) {
  Source("prefs.js", kThunderbirdPrefs);
  Source("abook.mab", "new address book");
  Backup();
  const std::string own = "user_pref(\"mail.server.server1.type\", \"imap\");\n\nuser_pref(\"ldap_2.x\", 1);\n";
  Target("prefs.js", own);
  Check({3});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), own);
  EXPECT_EQ(ReadFileText(profile_ + "abook.mab"), "new address book");
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_KONTAKTY_R_OK")));
}

TEST_F(Restore, ARestoredPrefsKeepsOnlyThePreferencesOfThePartsRestored) {
  struct Case {
    uint8_t type;
    std::vector<int> boxes;
    std::string kept;
  } cases[] = {
      // Thunderbird with General settings only: mail, address book and password lines go.
      {3,
       {1},
       "# Mozilla User Preferences\r\n"
       "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n"},
      // Firefox drops every mail line even with Emails checked.
      {2,
       {1, 2, 3, 9},
       "# Mozilla User Preferences\r\n"
       "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n"
       "user_pref(\"signon.SignonFileName\", \"12345.s\");\r\n"},
      {3,
       {1, 2, 3, 9},
       "# Mozilla User Preferences\r\n"
       "user_pref(\"ldap_2.servers.pab.filename\", \"abook.mab\");\r\n"
       "user_pref(\"mail.account.account1.server\", \"server1\");\r\n"
       "user_pref(\"mail.server.server1.type\", \"pop3\");\r\n"
       "user_pref(\"mailnews.start_page.enabled\", false);\r\n"
       "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n"
       "user_pref(\"signon.SignonFileName\", \"12345.s\");\r\n"},
  };
  Source("prefs.js", kThunderbirdPrefs);
  for (const Case& c : cases) {
    state_.AppType = c.type;
    Backup();
    Target("prefs.zal", "user_pref(\"stale\", 1);\r\n");
    Check({});
    for (int box : c.boxes) state_.CheckBoxes[static_cast<size_t>(box)].Checked = true;
    Run();
    EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), c.kept) << static_cast<int>(c.type);
    EXPECT_EQ(Tree(profile_), std::vector<std::string>{"prefs.js"});
  }
}

TEST_F(Restore, ExtensionsWithoutUserStylesLeaveNoUserStylesAndRewriteChromeRdf) {
  state_.AppType = kAppFirefox;
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  Source("extensions\\{abc}\\install.rdf", "i");
  Source("chrome\\userChrome.css", "u");
  Source("chrome\\userContent.css", "c");
  Source("chrome\\chrome.rdf",
         "<?xml version=\"1.0\"?>\r\n"
         "\r\n"
         "  <RDF:Description c:baseURL=\"jar:file:///C:/Old/extensions/{abc}/chrome/abc.jar!/\"/>\r\n");
  Source("adblockplus\\patterns.ini", "a");
  Source("stylish.rdf", "s");
  Backup();
  // A copy left by an older version is neither read nor removed.
  Target("chrome\\chrome.bak", "stale");
  Check({14});
  Run();
  std::string folder = profile_.substr(0, profile_.size() - 1);
  for (char& c : folder) c = c == '\\' ? '/' : c;
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\chrome.rdf"), "<?xml version=\"1.0\"?>\r\n\r\n" + std::string(19, ' ') +
                                                               "c:baseURL=\"jar:file:///" + folder +
                                                               "/extensions/{abc}/chrome/abc.jar!/\"/>\r\n");
  EXPECT_EQ(Tree(profile_),
            (std::vector<std::string>{"adblockplus\\", "adblockplus\\patterns.ini", "chrome\\", "chrome\\chrome.bak",
                                      "chrome\\chrome.rdf", "extensions\\", "extensions\\{abc}\\",
                                      "extensions\\{abc}\\install.rdf", "stylish.rdf"}));
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\chrome.bak"), "stale");
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
}

// The user's own styles are no part of Extensions: the archive's copies are not written over them,
// and neither is deleted.
TEST_F(Restore, ExtensionsWithoutUserStylesLeaveTheProfilesOwnStylesByteForByte) {
  state_.AppType = kAppFirefox;
  for (const bool archived : {false, true}) {
    SCOPED_TRACE(archived);
    test::RemoveTree(source_);
    Source("prefs.js", "user_pref(\"a\", 1);\r\n");
    Source("extensions\\{abc}\\install.rdf", "i");
    Source("chrome\\other.css", "from the archive");
    if (archived) {
      Source("chrome\\userChrome.css", "archived chrome");
      Source("chrome\\userContent.css", "archived content");
    }
    Backup();
    Target("chrome\\userChrome.css", "my chrome");
    Target("chrome\\userContent.css", "my content");
    ui_ = {};
    Check({14});
    Run();
    EXPECT_EQ(ReadFileText(profile_ + "chrome\\userChrome.css"), "my chrome");
    EXPECT_EQ(ReadFileText(profile_ + "chrome\\userContent.css"), "my content");
    EXPECT_EQ(ReadFileText(profile_ + "chrome\\other.css"), "from the archive");
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
  }
  // With User styles chosen too, the archive's styles come back.
  ui_ = {};
  Check({8, 14});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\userChrome.css"), "archived chrome");
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\userContent.css"), "archived content");
}

// "Accounts settings only" makes a backup of the mail settings: restored, the accounts stay.
TEST_F(Restore, AnAccountsSettingsOnlyBackupRestoresItsAccounts) {
  const std::string prefs =
      "user_pref(\"mail.account.account1.server\", \"server1\");\r\n"
      "user_pref(\"mail.identity.id1.fullName\", \"A\");\r\n"
      "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/pop.example.com\");\r\n"
      "user_pref(\"mail.server.server1.type\", \"pop3\");\r\n"
      "user_pref(\"mailnews.start_page.enabled\", false);\r\n"
      "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n";
  Source("prefs.js", prefs);
  Source("Mail\\pop.example.com\\msgFilterRules.dat", "filters");
  Source("Mail\\pop.example.com\\Inbox", "messages stay out of such a backup");
  TWizardState backup = state_;
  backup.Operation = TOperation::Backup;
  backup.ProfileDir = test::P(source_);
  backup.CheckBoxes[kBoxAccountSettingsOnly].Checked = true;
  test::TRecordingUi backupUi;
  ASSERT_TRUE(BackupProfile(backupUi, backup, {}).Succeeded);

  ReadIndexFile(ui_, state_);
  EXPECT_TRUE(state_.CheckBoxes[kBoxAccountSettingsOnly].Checked);
  EXPECT_TRUE(state_.CheckBoxes[kBoxAccountSettingsOnly].Enabled);
  EXPECT_FALSE(state_.CheckBoxes[kBoxMail].Checked);
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), prefs);
  EXPECT_EQ(ReadFileText(profile_ + "Mail\\pop.example.com\\msgFilterRules.dat"), "filters");
  EXPECT_FALSE(test::PathExists(profile_ + "Mail\\pop.example.com\\Inbox"));
  // Only the account settings came back, and the report says so.
  EXPECT_TRUE(ui_.HasCall("action " + Text("TForm1", "LANG_AKCE_MAIL_SETTINGS1")));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_SETTINGS_R_OK")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, "");
}

TEST_F(Restore, AComponentWithAFailedEntryListsItAndOneMissingFromTheArchiveSaysSo) {
  state_.AppType = kAppMozilla;
  test::MakeZip(
      archive_,
      {{"bookmarks.html", "b"}, {"bookmarkbackups/../../outside.json", "x"}, {"indexfile.txt", "Kestrelle\r\n"}});
  Check({4, 5});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "bookmarks.html"), "b");
  EXPECT_FALSE(test::PathExists(root_ + "outside.json"));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_FAVORITES_R_OK")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_HISTORIE_R_OK")));
  const auto lines = ui_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(Text("Kestrelle14", "LANG_NOT_RESTORED"), 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("outside.json"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find(archive_), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], Text("Kestrelle14", "LANG_NOT_IN_BACKUP") + Text("TForm1", "LANG_CHECKBOX5"));
  // No box per entry: the restore lists them, and the report page does not call it restored.
  EXPECT_TRUE(ui_.ZipErrors.empty());
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

TEST_F(Restore, APasswordTypedWhenTheBackupWasOpenedIsNotAskedAgain) {
  state_.AppType = kAppMozilla;
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  Source("bookmarkbackups\\b.json", "{}");
  Backup({}, "s3cret");
  state_.Password = "s3cret";
  Check({1, 4});
  Run();
  EXPECT_EQ(ui_.PasswordRequests, 0);
  EXPECT_EQ(ReadFileText(profile_ + "bookmarkbackups\\b.json"), "{}");
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "user_pref(\"a\", 1);\r\n");
  // Once restored, the password has no more use and does not wait in memory for the program's end.
  EXPECT_TRUE(state_.Password.empty());
}

TEST_F(Restore, WithoutAMatchingProfileOrAPortableFolderNothingIsWritten) {
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  Backup();
  state_.ListBox2.Items = {"other"};
  state_.ProfileDir = test::P(profile_);  // left from an earlier step
  CheckAll();
  Run();
  EXPECT_EQ(ui_.HaltedWith, 1);
  EXPECT_EQ(ui_.Warnings,
            std::vector<std::string>{Text("TForm1", "LANG_WARNING") + ": " + Text("TForm1", "LANG_BAD_PROFIL")});
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{});
  EXPECT_FALSE(ui_.FinalPage);

  // The portable folder serves when no entry matches.
  ui_ = {};
  state_.PortableProfileDir = test::P(profile_.substr(0, profile_.size() - 1));
  Run();
  EXPECT_EQ(ui_.HaltedWith, std::nullopt);
  EXPECT_TRUE(test::PathExists(profile_ + "prefs.js"));
}

TEST_F(Restore, AMissingBackupFileEndsTheProgram) {
  CheckAll();
  Run();
  EXPECT_EQ(ui_.Boxes,
            std::vector<std::string>{Text("TForm1", "LANG_QUESTION") + ": " + Text("TForm1", "LANG_NOT_FOUND_FILE")});
  EXPECT_EQ(ui_.HaltedWith, 1);
}

TEST_F(Restore, ChosenUnknownEntriesAreRestoredAndUncheckedOnesAreNot) {
  Source("notes.txt", "n");
  Source("mystuff\\a\\b.txt", "b");
  Source("other.txt", "o");
  Backup({}, "", {{"notes.txt", false}, {"mystuff", true}, {"other.txt", false}});
  state_.UnknownItems = {{"notes.txt", false}, {"mystuff", true}, {"other.txt", false}, {"..", true}};
  ui_.Unchecked = {2};
  Check({});
  Run();
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"mystuff\\", "mystuff\\a\\", "mystuff\\a\\b.txt", "notes.txt"}));
  EXPECT_TRUE(ui_.HasCall("action " + Text("Kestrelle14", "LANG_UNKNOW")));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + ".."));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK")));
}

// A folder that was empty has no entry of its own in the archive; one below it has where the
// archive was written by a tool that stores folders.
TEST_F(Restore, EmptyFoldersAmongTheChosenUnknownEntriesAreRecreated) {
  test::MakeZip(
      archive_,
      {{"notes.txt", "n"}, {"storage/temporary/", ""}, {"storage/permanent/db", "d"}, {"indexfile.txt", "x"}});
  state_.UnknownItems = {{"cache2", true}, {"storage", true}, {"notes.txt", false}, {"taken", true}};
  // A file of that name stays, and the folder is not restored.
  Target("taken", "a file of the user's");
  Check({});
  Run();
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"cache2\\", "notes.txt", "storage\\", "storage\\permanent\\",
                                                      "storage\\permanent\\db", "storage\\temporary\\", "taken"}));
  EXPECT_EQ(ReadFileText(profile_ + "taken"), "a file of the user's");
  EXPECT_EQ(ui_.Lines(), std::vector<std::string>{Text("Kestrelle14", "LANG_NOT_RESTORED") + profile_ + "taken"});
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));

  // Each alone, as the folder's only chosen entry.
  test::RemoveTree(profile_ + "cache2");
  state_.UnknownItems = {{"cache2", true}};
  ui_ = {};
  Run();
  EXPECT_TRUE(DirectoryExists(test::P(profile_ + "cache2")));
  EXPECT_EQ(ui_.Lines(), std::vector<std::string>{Text("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK")});
}

// The backup keeps the empty folders of the unknown entries chosen, whatever their depth, and the
// restore puts them back.
TEST_F(Restore, EmptyFoldersOfChosenUnknownEntriesComeBackFromTheBackup) {
  Source("prefs.js", "user_pref(\"a\", 1);\r\n");
  folders_.Folder(source_ + "cache2");
  folders_.Folder(source_ + "storage\\temporary");
  Source("storage\\permanent\\db", "d");
  TWizardState backup = state_;
  backup.Operation = TOperation::Backup;
  backup.ProfileDir = test::P(source_);
  test::TRecordingUi backupUi;
  ASSERT_TRUE(BackupProfile(backupUi, backup, {{"cache2", true}, {"storage", true}}).Succeeded);
  std::vector<std::string> stored = test::EntryNames(archive_);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored,
            (std::vector<std::string>{"cache2/", "indexfile.txt", "storage/permanent/db", "storage/temporary/"}));

  ReadIndexFile(ui_, state_);
  Check({});
  Run();
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"cache2\\", "storage\\", "storage\\permanent\\",
                                                      "storage\\permanent\\db", "storage\\temporary\\"}));
  EXPECT_EQ(ui_.Lines(), std::vector<std::string>{Text("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK")});
}

// Once the disk is full, every file after it fails the same way: the first is listed, the others
// are counted in one line.
TEST_F(Restore, AFullDiskListsTheFirstFileNotRestoredAndCountsTheOthers) {
  std::string noise(400000, '\0');
  uint32_t seed = 11;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  constexpr int kFiles = 12;
  // The certificates fill the disk; the unknown folder's files, restored after them, all fail.
  std::vector<test::TTestEntry> entries = {{"cert8.db", noise}, {"cert_override.txt", noise}};
  for (int i = 0; i < kFiles; ++i) entries.push_back({"data/f" + std::to_string(i) + ".bin", noise.substr(0, 100000)});
  test::MakeZip(archive_, entries);
  const std::string small = root_ + "small\\";
  test::TSmallDisk disk(small, 512);
  if (!disk.Mounted()) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root on the host";
  state_ = test::RestoreState(archive_, TBackupFormat::Zip, small, kAppThunderbird);
  state_.UnknownItems = {{"data", true}};
  Check({kBoxCertificates});
  Run();
  size_t restored = 0;
  for (const std::string& name : Tree(small)) {
    if (name.ends_with(".bin") || name.ends_with(".db") || name.ends_with(".txt")) ++restored;
  }
  const size_t failed = kFiles + 2 - restored;
  ASSERT_GE(failed, 3u);
  const std::vector<std::string> lines = ui_.Lines();
  ASSERT_EQ(lines.size(), 2u) << lines.front();
  EXPECT_TRUE(lines[0].starts_with(Text("Kestrelle14", "LANG_NOT_RESTORED"))) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(": the disk is full.")) << lines[0];
  EXPECT_EQ(lines[1], FormatFirst(Text("Kestrelle14", "LANG_DISK_FULL_MORE"), std::to_string(failed - 1)));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

TEST_F(Restore, UnknownEntriesThatAComponentOwnsNeverPassTheComponentOrThePrefsFilter) {
  Source("prefs.js", kThunderbirdPrefs);
  Source("chrome\\userChrome.css", "u");
  Source("abook.mab", "a");
  Source("gm_data\\x.js", "g");
  Backup({}, "", {{"gm_data", true}});
  const std::string own = "user_pref(\"mail.server.server1.type\", \"imap\");\r\n";
  Target("prefs.js", own);
  // An index may name them whatever the backup wrote: the entries at index 0 to 3 are not restored.
  state_.UnknownItems = {
      {"prefs.js", false}, {"Prefs.JS", false}, {"chrome", true}, {"ABOOK.MAB", false}, {"gm_data", true}};
  Check({});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), own);
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"gm_data\\", "gm_data\\x.js", "prefs.js"}));
  for (const char* name : {"prefs.js", "Prefs.JS", "chrome", "ABOOK.MAB"}) {
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + name)) << name;
  }
}

TEST_F(Restore, APrefsWrittenByAnyExtractionIsFiltered) {
  // An archive that another tool wrote may store it in another case.
  test::MakeZip(archive_, {{"PREFS.JS", kThunderbirdPrefs}, {"indexfile.txt", "Kestrelle\r\n"}});
  Target("prefs.js", "own\r\n");
  Check({1});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"),
            "# Mozilla User Preferences\r\nuser_pref(\"network.cookie.cookieBehavior\", 2);\r\n");
}

TEST_F(Restore, AllChosenUnknownEntriesComeOutOfOnePassOverTheArchive) {
  for (const char* name : {"a.txt", "b.txt", "c\\d.txt"}) Source(name, name);
  Backup({}, "pw", {{"a.txt", false}, {"b.txt", false}, {"c", true}});
  state_.UnknownItems = {{"a.txt", false}, {"b.txt", false}, {"c", true}};
  Check({});
  // No password was typed: the pass asks once, and its Cancel answers for every entry of it.
  ui_.Passwords = {std::nullopt};
  Run();
  EXPECT_EQ(ui_.PasswordRequests, 1);
  for (const std::string& name : Tree(profile_)) EXPECT_EQ(name.back(), '\\') << name;

  ui_ = {};
  ui_.Passwords = {"pw"};
  Run();
  EXPECT_EQ(ui_.PasswordRequests, 1);
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"a.txt", "b.txt", "c\\", "c\\d.txt"}));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK")));
}

TEST_F(Restore, MasksWithoutAFolderTakeTheTopOfTheArchiveOnly) {
  state_.AppType = kAppMozilla;
  test::MakeZip(archive_, {{"abook.mab", "a"},
                           {"12345.s", "s"},
                           {"formhist.w", "w"},
                           {"extensions/{id}/defaults/abook.mab", "x"},
                           {"Mail/Local Folders/12345.s", "x"},
                           {"gm_data/forms.w", "x"},
                           {"indexfile.txt", "Kestrelle\r\n"}});
  Check({3, 9, 11});
  Run();
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"12345.s", "abook.mab", "formhist.w"}));
}

// ---- Mail folders outside the profile ----

class RestoreMail : public Restore {
 protected:
  void SetUp() override {
    Restore::SetUp();
    external_ = root_ + "elsewhere\\Pop Mail";
    folders_.File(external_ + "\\Inbox", "from the archive");
    folders_.File(external_ + "\\sub\\Trash", "t");
    Source("prefs.js", Prefs(external_));
    Source("Mail\\Local Folders\\Inbox", "local");
    Backup({external_});
    test::RemoveTree(root_ + "elsewhere");
    state_.ExternalDirs = test::Ps({external_});
    Check({1, 2});
  }
  static std::string Prefs(const std::string& directory) {
    return "user_pref(\"mail.server.server1.directory\", \"" + PrefValueOf(directory) +
           "\");\r\nuser_pref(\"mail.server.server1.type\", \"pop3\");\r\n";
  }
  std::string external_;
};

TEST_F(RestoreMail, AnExternalFolderIsRecreatedAfterOneQuestionAndListed) {
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{OutsideQuestion(external_)});
  EXPECT_EQ(ReadFileText(external_ + "\\Inbox"), "from the archive");
  EXPECT_EQ(ReadFileText(external_ + "\\sub\\Trash"), "t");
  EXPECT_EQ(ReadFileText(profile_ + "Mail\\Local Folders\\Inbox"), "local");
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), Prefs(external_));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + external_));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_EQ(Tree(profile_),
            (std::vector<std::string>{"Mail\\", "Mail\\Local Folders\\", "Mail\\Local Folders\\Inbox", "prefs.js"}));
}

TEST_F(RestoreMail, NoWritesNothingOutsideTheProfileAndRestoresTheRest) {
  ui_.Answers = {IDNO};
  Run();
  EXPECT_FALSE(test::PathExists(root_ + "elsewhere"));
  EXPECT_EQ(ReadFileText(profile_ + "Mail\\Local Folders\\Inbox"), "local");
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), Prefs(external_));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + external_));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
}

TEST_F(RestoreMail, AFolderThatDiffersInLetterCaseFromTheIndexIsNotRecreated) {
  state_.ExternalDirs = test::Ps({tbase::LowerAZ(external_)});
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  EXPECT_FALSE(test::PathExists(root_ + "elsewhere"));
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), Prefs(external_));
}

// The index names each folder by its full path; prefs.js may name it another way.
TEST_F(RestoreMail, IndexLinesMatchTheAccountsFolderByItsFullPath) {
  const std::string rel = "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]../elsewhere/Pop Mail\");\r\n";
  const std::string dotted = root_ + "elsewhere\\sub\\..\\.\\Pop Mail";
  struct Case {
    const char* shape;
    std::string prefs;
    std::string restoredPrefs;
  } cases[] = {
      {"absolute with dots", Prefs(dotted), Prefs(external_)},
      {"relative to the profile only", rel, rel},
      {"both", Prefs(external_) + rel, Prefs(external_) + rel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    ui_ = {};
    test::RemoveTree(root_ + "elsewhere");
    test::RemoveTree(profile_);
    folders_.Folder(profile_);
    WriteFileText(source_ + "prefs.js", c.prefs);
    folders_.File(external_ + "\\Inbox", "from the archive");
    Backup({external_});
    test::RemoveTree(root_ + "elsewhere");
    ui_.Answers = {IDYES};
    Run();
    EXPECT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ReadFileText(external_ + "\\Inbox"), "from the archive");
    EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), c.restoredPrefs);
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + external_));
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  }
}

// Earlier versions could write a folder reached through "[ProfD]../" into the index as it stood,
// without its mail; such an archive restores what it holds as it always did, and the report names
// the folder that it never held.
TEST_F(RestoreMail, AnOlderIndexLineWithDotDotRestoresAsBefore) {
  const std::string dotted = profile_ + "..\\elsewhere\\Pop Mail";
  Source("prefs.js",
         Prefs(external_) + "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]../elsewhere/Pop Mail\");\r\n");
  Backup();
  state_.ExternalDirs = test::Ps({dotted});
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  EXPECT_FALSE(test::PathExists(root_ + "elsewhere"));
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), ReadFileText(source_ + "prefs.js"));
  EXPECT_EQ(ReadFileText(profile_ + "Mail\\Local Folders\\Inbox"), "local");
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + dotted));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
}

TEST_F(RestoreMail, AFolderThatCannotBeCreatedIsNamedAndKeepsItsPreference) {
  // No drive Q: in the test prefix.
  const std::string unreachable = "Q:\\Mail\\Pop";
  Source("prefs.js", Prefs(unreachable));
  Backup();
  state_.ExternalDirs = test::Ps({unreachable});
  ui_.Answers = {IDYES};
  Run();
  ASSERT_EQ(ui_.Boxes.size(), 2u);
  EXPECT_EQ(ui_.Boxes[1], Text("Kestrelle14", "LANG_ERROR") + ": " +
                              Text("Kestrelle14", "LANG_CANNOT_RESTORE_ORIG_EXT") + " " + unreachable);
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), Prefs(unreachable));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
}

// Before every name outside ASCII was marked, the index held a name in the code page of the machine
// that wrote it: "Zażółć" from a Polish Windows (code page 1250) reads as "Za¿ó³æ" here. Such a line
// names no folder of the backup's "prefs.js" and no entry of the archive; the report names each one
// as not restored, nothing is written under the name as misread, and the rest restores as before.
TEST_F(Restore, AnOlderIndexFromAnotherCodePageNamesWhatItCannotPlace) {
  const std::string polish = tbase::WideToUtf8(L"Za\u017C\u00F3\u0142\u0107");
  const std::string asPolandWroteIt = "Za\xBF\xF3\xB3\xE6";
  const std::string misread = TPath::FromAnsi(asPolandWroteIt).Utf8();
  ASSERT_NE(misread, polish);
  const std::string western = root_ + "elsewhere\\Pop Mail";
  const std::string account = root_ + "Poczta " + polish + "\\pop.example.net";
  const std::string prefs = "user_pref(\"mail.server.server1.directory\", \"" + PrefValueOf(western) +
                            "\");\r\nuser_pref(\"mail.server.server2.directory\", \"" + PrefValueOf(account) +
                            "\");\r\n";
  const std::string index =
      "Kestrelle\r\nRevize: 3\r\nVerze: \r\n****////\\\\\\\\****\r\nYYNNNNNNNNNNNN\r\n"
      "****////\\\\\\\\****\r\n" +
      western + "\r\n" + root_ + "Poczta " + asPolandWroteIt +
      "\\pop.example.net\r\n****////\\\\\\\\****\r\nfile\r\nnotes.txt\r\nfile\r\n" + asPolandWroteIt +
      ".txt\r\ndir\r\n" + asPolandWroteIt + "\r\n****////\\\\\\\\****\r\n";
  test::MakeZip(archive_, {{"prefs.js", prefs},
                           {"Pop Mail/Inbox", "western"},
                           {"pop.example.net/Inbox", "polish"},
                           {"notes.txt", "n"},
                           {polish + ".txt", "file"},
                           {polish + "/a.txt", "folder"},
                           {"indexfile.txt", index}});
  ReadIndexFile(ui_, state_);
  ASSERT_EQ(state_.ExternalDirs.size(), 2u);
  ASSERT_EQ(state_.UnknownItems.size(), 3u);
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{OutsideQuestion(western)});
  EXPECT_EQ(ReadFileText(western + "\\Inbox"), "western");
  EXPECT_FALSE(test::PathExists(root_ + "Poczta " + misread));
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"notes.txt", "prefs.js"}));
  const std::string notRestored = Text("Kestrelle14", "LANG_NOT_RESTORED");
  EXPECT_EQ(ui_.Lines(), (std::vector<std::string>{
                             Text("Kestrelle14", "LANG_AKCE_OBECNE_R_OK"),
                             Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + western,
                             notRestored + root_ + "Poczta " + misread + "\\pop.example.net",
                             notRestored + misread + ".txt",
                             notRestored + misread,
                         }));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

// A user who moved the mail elsewhere and left a link in the account folder's place: the backup
// read the folder through the link, and the restore, once the user agreed, writes into it again.
// Below the account folder a link is refused, as the backup leaves one out, and the report says
// "Restored outside the profile" only of a folder into which something was written.
TEST_F(RestoreMail, AnAccountFolderThatIsALinkIsWrittenThroughAndLinksBelowItAreNot) {
  const std::string moved = folders_.Folder(root_ + "moved");
  folders_.Folder(root_ + "elsewhere");
  ASSERT_TRUE(test::MakeFolderLink(external_, moved));
  const tbase::ScopeGuard unlink([&] { test::RemoveFolderLink(external_); });
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ReadFileText(moved + "\\Inbox"), "from the archive");
  EXPECT_EQ(ReadFileText(moved + "\\sub\\Trash"), "t");
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + external_));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, "");

  // "sub" is a link now, and "Inbox" a folder that no file can replace: nothing is written.
  test::RemoveTree(moved + "\\sub");
  test::RemoveTree(moved + "\\Inbox");
  folders_.Folder(moved + "\\Inbox");
  const std::string other = folders_.Folder(root_ + "other");
  ASSERT_TRUE(test::MakeFolderLink(moved + "\\sub", other));
  const tbase::ScopeGuard unlinkSub([&] { test::RemoveFolderLink(moved + "\\sub"); });
  ui_ = {};
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(Tree(other + "\\"), std::vector<std::string>{});
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + external_));
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + external_));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

// Thunderbird names a folder's mailbox after the folder. Mailboxes named outside the code page
// (Cyrillic, an emoji), in the profile and in an account folder outside it, are backed up by the
// backup action and restored under their own names, byte for byte.
TEST_F(Restore, MailboxesNamedOutsideTheCodePageRoundTripByteForByte) {
  std::string mbox(200000, '\0');
  uint32_t seed = 99;
  for (char& c : mbox) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string external = root_ + "elsewhere\\Pop Mail";
  const std::wstring folders[] = {test::Wide(source_ + "Mail\\Local Folders\\"), test::Wide(external + "\\")};
  const std::pair<std::wstring, std::string> mailboxes[] = {
      {test::kCyrillicFolder, mbox},
      {test::kCyrillicFolder + L".msf", "summary"},
      {test::kCyrillicFolder + L".sbd\\" + test::kEmojiFolder, "From b\r\n\r\npost\r\n"},
      {test::kEmojiFolder + L".msf", std::string(5000, 'm')},
  };
  for (const std::wstring& folder : folders) {
    for (const auto& [name, content] : mailboxes) test::WriteWideFile(folder + name, content);
  }
  Source("prefs.js",
         "user_pref(\"mail.identity.id1.fullName\", \"A\");\r\n" +
             std::string("user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\r\n") +
             "user_pref(\"mail.server.server2.directory\", \"" + PrefValueOf(external) + "\");\r\n");
  TWizardState backup = test::BackupState(source_, archive_, state_.AppType);
  backup.CheckBoxes[kBoxGeneral].Checked = backup.CheckBoxes[kBoxMail].Checked = true;
  backup.Password = "pw";
  test::TRecordingUi backupUi;
  const TBackupResult result = BackupProfile(backupUi, backup, {});
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_TRUE(result.Incomplete.empty()) << result.Incomplete;
  EXPECT_EQ(backup.ExternalDirs, test::Ps({external}));

  test::RemoveTree(root_ + "elsewhere");
  state_.ExternalDirs = backup.ExternalDirs;
  state_.Password = "pw";
  Check({1, 2});
  ui_.Answers = {IDYES};
  Run();
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  const std::wstring restored[] = {test::Wide(profile_ + "Mail\\Local Folders\\"), folders[1]};
  for (const std::wstring& folder : restored) {
    for (const auto& [name, content] : mailboxes) {
      EXPECT_TRUE(test::ReadWideFile(folder + name) == content) << tbase::WideToUtf8(folder + name);
    }
  }
}

TEST_F(Restore, AnExternalFolderInsideTheTargetProfileIsRestoredWithoutAQuestion) {
  // The folder of another profile of the same name lay there when the backup was made.
  const std::string inside = profile_ + "Pop Mail";
  const std::string prefs = "user_pref(\"mail.server.server1.directory\", \"" + PrefValueOf(inside) + "\");\r\n";
  test::MakeZip(archive_, {{"prefs.js", prefs}, {"Pop Mail/Inbox", "i"}, {"indexfile.txt", "Kestrelle\r\n"}});
  state_.ExternalDirs = test::Ps({inside});
  Check({1, 2});
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  EXPECT_EQ(ReadFileText(inside + "\\Inbox"), "i");
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), prefs);
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + inside));
}

TEST_F(Restore, AnExternalFolderInTheWindowsFolderOrAmongTheProgramsIsNeverWritten) {
  char programs[MAX_PATH] = {};
  ASSERT_NE(GetEnvironmentVariableA("ProgramFiles", programs, MAX_PATH), 0u);
  char shortPrograms[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(programs, shortPrograms, MAX_PATH), 0u);
  const std::string name = "\\kestrelle-mail-" + std::to_string(GetCurrentProcessId());
  const std::string windows = GetWindowsDir().Utf8();
  // The Windows folder in another case of its letters, too.
  const std::vector<std::string> refused = {windows + name + "-1", tbase::UpperAZ(windows) + name + "-2\\Pop",
                                            programs + name + "-3", shortPrograms + name + "-4"};
  std::string prefs;
  std::vector<test::TTestEntry> entries;
  for (size_t i = 0; i < refused.size(); ++i) {
    prefs += "user_pref(\"mail.server.server" + std::to_string(i + 1) + ".directory\", \"" + PrefValueOf(refused[i]) +
             "\");\r\n";
    entries.push_back({SplitPath(test::P(refused[i]), TPathPart::Name).Utf8() + "/Inbox", "x"});
  }
  entries.push_back({"prefs.js", prefs});
  entries.push_back({"indexfile.txt", "Kestrelle\r\n"});
  test::MakeZip(archive_, entries);
  state_.ExternalDirs = test::Ps(refused);
  Check({1, 2});
  ui_.Answers = {IDYES, IDYES};
  Run();
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  for (const std::string& path : refused) {
    EXPECT_FALSE(test::PathExists(path)) << path;
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + path)) << path;
  }
  // What a failing run wrote must not stay in the prefix's system folders for the next run.
  for (const std::string& top : {refused[0], windows + name + "-2", refused[2], refused[3]}) test::RemoveTree(top);
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), prefs);
}

TEST_F(RestoreMail, AHostileArchiveWritesNothingOutsideTheProfile) {
  const std::string windows = "C:\\Windows";
  const std::string prefs =
      Prefs(windows) + "user_pref(\"mail.server.server2.directory\", \"\\\\\\\\server\\\\share\");\r\n" +
      "user_pref(\"mail.server.server3.directory\", \"" + PrefValueOf(profile_) + "..\\\\x\");\r\n";
  test::MakeZip(archive_, {{"prefs.js", prefs},
                           {"../escaped1.mab", "x"},
                           {"..\\escaped2.mab", "x"},
                           {"C:/escaped3.mab", "x"},
                           {"//server/share/escaped4.mab", "x"},
                           {"Mail/Inbox:stream", "x"},
                           {"Mail/../../escaped5.txt", "x"},
                           {"Windows/kestrelle-restore-test.txt", "x"},
                           {"indexfile.txt", "Kestrelle\r\n"}});
  state_.ExternalDirs = test::Ps({windows, "\\\\server\\share", profile_ + "..\\x"});
  Check({1, 2, 3});
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ui_.HaltedWith, std::nullopt);
  // Each was refused without a question, the Windows folder too.
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  EXPECT_FALSE(test::PathExists(std::string("C:\\windows\\kestrelle-restore-test.txt")));
  // What a failing run wrote must not stay in the prefix's Windows folder for the next run.
  DeleteFileA("C:\\windows\\kestrelle-restore-test.txt");
  std::vector<std::string> written;
  for (const std::string& name : Tree(root_)) {
    if (name.rfind("source\\", 0) != 0) written.push_back(name);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"backup.kst", "profile\\", "profile\\prefs.js"}));
  // Each that a component's spec reaches is listed; the ".mab" ones lie below no folder of the
  // archive's top, which the address books' mask alone takes.
  for (const char* name : {"escaped5.txt", "stream"}) {
    bool listed = false;
    for (const std::string& line : ui_.Lines()) listed = listed || line.find(name) != std::string::npos;
    EXPECT_TRUE(listed) << name;
  }
}

// The account folder's entries go into the folder itself: a name below it that climbs out, or one
// that only begins like the folder's name, is not written beside it.
TEST_F(RestoreMail, EntriesOfAnAccountFolderStayInsideIt) {
  test::MakeZip(archive_, {{"prefs.js", Prefs(external_)},
                           {"POP MAIL/Inbox", "any case of A to Z"},
                           {"Pop Mail/../escaped1.txt", "x"},
                           {"Pop Mail/..\\..\\escaped2.txt", "x"},
                           {"Pop Mail/sub/../../escaped3.txt", "x"},
                           {"Pop Mail/C:/escaped4.txt", "x"},
                           {"Pop Mail/Trash:stream", "x"},
                           {"Pop Mailbox/escaped5.txt", "x"},
                           {"Pop Mail", "x"},
                           {"indexfile.txt", "Kestrelle\r\n"}});
  ui_.Answers = {IDYES};
  Run();
  EXPECT_EQ(ReadFileText(external_ + "\\Inbox"), "any case of A to Z");
  std::vector<std::string> written;
  for (const std::string& name : Tree(root_)) {
    if (name.rfind("source\\", 0) != 0 && name.rfind("profile\\", 0) != 0) written.push_back(name);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"backup.kst", "elsewhere\\", "elsewhere\\Pop Mail\\",
                                               "elsewhere\\Pop Mail\\Inbox"}));
  for (const char* name : {"escaped1.txt", "escaped2.txt", "escaped3.txt", "escaped4.txt", "stream"}) {
    bool listed = false;
    for (const std::string& line : ui_.Lines()) listed = listed || line.find(name) != std::string::npos;
    EXPECT_TRUE(listed) << name;
  }
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_OUTSIDE_RESTORED") + external_));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
}

TEST_F(Restore, NoEntryIsWrittenThroughAFolderLinkInsideTheProfile) {
  state_.AppType = kAppFirefox;
  Source("extensions\\{abc}\\install.rdf", "i");
  Source("searchplugins\\s.xml", "s");
  Backup();
  const std::string elsewhere = folders_.Folder(root_ + "elsewhere") + "\\";
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "extensions", elsewhere.substr(0, elsewhere.size() - 1)));
  Check({14});
  Run();
  test::RemoveFolderLink(profile_ + "extensions");
  EXPECT_EQ(Tree(elsewhere), std::vector<std::string>{});
  EXPECT_EQ(ReadFileText(profile_ + "searchplugins\\s.xml"), "s");
  bool listed = false;
  for (const std::string& line : ui_.Lines()) listed = listed || line.find("is a link") != std::string::npos;
  EXPECT_TRUE(listed);
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
}

// The short names that the file system gave a profile's files reach those files: an archive that
// carries them would replace files of components that were not chosen.
TEST_F(Restore, ShortNamesOfProfileFilesReplaceNothingThatWasNotChosen) {
  state_.AppType = kAppFirefox;
  Target("chrome\\userChrome.css", "my styles");
  Target("places.sqlite", "my bookmarks");
  Target("sessionstore.js", "my session");
  const auto shortName = [this](const std::string& relative) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(test::Wide(profile_ + relative).c_str(), buffer, MAX_PATH);
    const std::string full = length > 0 && length < MAX_PATH ? tbase::WideToUtf8(buffer) : "";
    return full.substr(full.find_last_of('\\') + 1);
  };
  const std::string styles = shortName("chrome\\userChrome.css");
  const std::string places = shortName("places.sqlite");
  const std::string session = shortName("sessionstore.js");
  for (const std::string& name : {styles, places, session})
    ASSERT_TRUE(!name.empty() && name.find('~') != std::string::npos) << name;
  test::MakeZip(archive_, {{"extensions/{abc}/install.rdf", "i"},
                           {"chrome/" + styles, "hostile styles"},
                           {places, "hostile bookmarks"},
                           {session, "hostile session"},
                           {"notes.txt", "n"}});
  state_.UnknownItems = {{test::P(places), false}, {test::P(session), false}, {"notes.txt", false}};
  Check({14});
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\userChrome.css"), "my styles");
  EXPECT_EQ(ReadFileText(profile_ + "places.sqlite"), "my bookmarks");
  EXPECT_EQ(ReadFileText(profile_ + "sessionstore.js"), "my session");
  EXPECT_EQ(ReadFileText(profile_ + "extensions\\{abc}\\install.rdf"), "i");
  EXPECT_EQ(ReadFileText(profile_ + "notes.txt"), "n");
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"chrome\\", "chrome\\userChrome.css", "extensions\\",
                                                      "extensions\\{abc}\\", "extensions\\{abc}\\install.rdf",
                                                      "notes.txt", "places.sqlite", "sessionstore.js"}));
  const std::string form = Text("Kestrelle14", "LANG_ENTRY_OTHER_NAME");
  for (const auto& [entry, own] : {std::pair<std::string, std::string>{"chrome\\" + styles, "userChrome.css"},
                                   {places, "places.sqlite"},
                                   {session, "sessionstore.js"}}) {
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") +
                            FormatFirst(FormatFirst(form, "\"" + entry + "\""), "\"" + own + "\"")))
        << entry;
  }
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_UNKNOW_R_OK")));
}

// Every file below folder, relative, with its content, to tell that a restore changed nothing there.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : Tree(folder))
    files.emplace_back(name, name.back() == '\\' ? "" : ReadFileText(folder + name));
  return files;
}

// A shared chrome folder is a link to another profile's: the entries are refused by the
// extraction, and the rewrite of chrome.rdf that follows must not reach through the link either.
TEST_F(Restore, TheStepsAfterTheExtractionChangeNothingBehindALink) {
  state_.AppType = kAppFirefox;
  Source("extensions\\{abc}\\install.rdf", "i");
  Source("chrome\\chrome.rdf",
         "  <RDF:Description c:baseURL=\"jar:file:///C:/Old/extensions/{abc}/chrome/a.jar!/\"/>\r\n");
  Source("chrome\\userChrome.css", "from the archive");
  Backup();
  const std::string shared = folders_.Folder(root_ + "shared");
  WriteFileText(shared + "\\chrome.rdf",
                "  <RDF:Description c:baseURL=\"jar:file:///C:/Other/extensions/{x}/chrome/x.jar!/\"/>\r\n");
  WriteFileText(shared + "\\userChrome.css", "the other profile's");
  const auto before = Snapshot(shared + "\\");
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "chrome", shared));
  const tbase::ScopeGuard unlink([&] { test::RemoveFolderLink(profile_ + "chrome"); });
  Check({14});
  Run();
  EXPECT_EQ(Snapshot(shared + "\\"), before);
  EXPECT_EQ(ReadFileText(profile_ + "extensions\\{abc}\\install.rdf"), "i");
  EXPECT_TRUE(ui_.HasLine(FormatFirst(Text("Kestrelle14", "LANG_NOT_CHANGED_LINK"), profile_ + "chrome\\chrome.rdf")));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_EXTENSIONS_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

// A mail folder named by the restored prefs.js lies inside the profile, below a folder that is a
// link: neither its folders nor its files are made through the link, and its preference stays.
TEST_F(Restore, AMailFolderBehindALinkInsideTheProfileIsNotRecreated) {
  const std::string inside = profile_ + "Mail\\pop.example.com";
  const std::string prefs = "user_pref(\"mail.server.server1.directory\", \"" + PrefValueOf(inside) + "\");\r\n";
  test::MakeZip(archive_, {{"prefs.js", prefs}, {"pop.example.com/Inbox", "i"}, {"indexfile.txt", "Kestrelle\r\n"}});
  state_.ExternalDirs = {test::P(inside)};
  const std::string elsewhere = folders_.Folder(root_ + "elsewhere");
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "Mail", elsewhere));
  const tbase::ScopeGuard unlink([&] { test::RemoveFolderLink(profile_ + "Mail"); });
  Check({1, 2});
  Run();
  EXPECT_EQ(Tree(elsewhere + "\\"), std::vector<std::string>{});
  EXPECT_EQ(ui_.Boxes, std::vector<std::string>{});
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), prefs);
  EXPECT_TRUE(ui_.HasLine(FormatFirst(Text("Kestrelle14", "LANG_NOT_CHANGED_LINK"), inside)));
  EXPECT_FALSE(ui_.HasLine(Text("Kestrelle14", "LANG_AKCE_MAIL_R_OK")));
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

// An unknown folder is restored, and recreated when empty, only where a folder of the profile's own
// can stand; a link there is another folder, which the restore neither fills nor counts, and one
// line says so.
TEST_F(Restore, AnUnknownFolderWhosePlaceIsALinkIsNamedOnceAndNotCountedAsRestored) {
  test::MakeZip(archive_, {{"cache2/", ""}, {"cache2/entries/x", "x"}, {"indexfile.txt", "x"}});
  state_.UnknownItems = {{"cache2", true}};
  const std::string elsewhere = folders_.Folder(root_ + "elsewhere");
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "cache2", elsewhere));
  const tbase::ScopeGuard unlink([&] { test::RemoveFolderLink(profile_ + "cache2"); });
  Check({});
  Run();
  EXPECT_EQ(Tree(elsewhere + "\\"), std::vector<std::string>{});
  EXPECT_EQ(ui_.Lines(),
            std::vector<std::string>{FormatFirst(Text("Kestrelle14", "LANG_NOT_CHANGED_LINK"), profile_ + "cache2")});
  EXPECT_EQ(ui_.FinalFailure, Text("Kestrelle14", "LANG_RESTORE_INCOMPLETE"));
}

// ---- Replacing prefs.js and chrome.rdf ----

TEST_F(Restore, AFailedReplacementLeavesTheOldFileAndNoCopyBehind) {
  const std::string path = profile_ + "prefs.js";
  WriteFileText(path, "old");
  {
    // Open without delete sharing: the file cannot be replaced meanwhile.
    tbase::FileHandle held(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_THROW(ReplaceFileContent(test::P(path), "new"), fw::EInOutError);
    state_.ProfileDir = test::P(profile_);
    EXPECT_THROW(FilterRestoredPrefs(state_), fw::EInOutError);
  }
  EXPECT_EQ(ReadFileText(path), "old");
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{"prefs.js"});
  ReplaceFileContent(test::P(path), "new");
  EXPECT_EQ(ReadFileText(path), "new");
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{"prefs.js"});
}

// The child that the next test kills: the same test program, started with the archive and the
// profile in this variable, restores the mail and is ended by its parent half-way.
constexpr const char* kKilledRestore = "KESTRELLE_KILLED_RESTORE";

// The child's writes: once a megabyte is on the disk, which only the 48 MB mailbox reaches, the
// writer leaves the marker and stops there for good. The parent waits for the marker, so the kill
// lands in the middle of the mailbox on any machine, fast or slow.
class THoldMidMailbox {
 public:
  explicit THoldMidMailbox(const std::string& marker) {
    Marker() = marker;
    TFileWriters::SetDefaultWrite(Write);
  }
  ~THoldMidMailbox() { TFileWriters::SetDefaultWrite(nullptr); }
  THoldMidMailbox(const THoldMidMailbox&) = delete;
  THoldMidMailbox& operator=(const THoldMidMailbox&) = delete;

 private:
  static std::string& Marker() {
    static std::string marker;
    return marker;
  }
  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped) {
    static std::atomic<uint64_t> total{0};
    const BOOL done = WriteFile(file, data, length, written, overlapped);
    if (done && (total += *written) >= (1u << 20)) {
      tbase::FileHandle(CreateFileA(Marker().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      Sleep(INFINITE);
    }
    return done;
  }
};

TEST_F(Restore, AKilledRestoreLeavesOldOrNewFilesAndWhatItLeftGoesWithTheNextRun) {
  char given[2 * MAX_PATH] = {};
  if (GetEnvironmentVariableA(kKilledRestore, given, sizeof(given)) > 0) {
    const std::string both = given;
    state_.BackupFile = test::P(both.substr(0, both.find('|')));
    const std::string profile = both.substr(both.find('|') + 1);
    state_.ProfileList = {{"default", test::P(profile.substr(0, profile.size() - 1))}};
    state_.CheckBoxes[kBoxMail].Checked = true;
    test::TRecordingRestoreUi ui;
    const THoldMidMailbox hold((state_.BackupFile + ".held").Utf8());
    RestoreProfile(ui, state_);
    return;
  }
  std::string large(48u << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
  Source("prefs.js", kThunderbirdPrefs);
  Source("Mail\\Local Folders\\Inbox", large);
  Backup();
  Target("prefs.js", "old prefs");
  Target("Mail\\Local Folders\\Inbox", "old inbox");
  const std::string mail = profile_ + "Mail\\Local Folders\\";

  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = "\"" + std::string(self) + "\" --gtest_filter=Restore.AKilledRestore*";
  SetEnvironmentVariableA(kKilledRestore, (archive_ + "|" + profile_).c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(kKilledRestore, nullptr);
  ASSERT_TRUE(started);
  tbase::KernelHandle process(child.hProcess), thread(child.hThread);
  // A child that never reached the mailbox would otherwise wait for ever in the shared prefix.
  const tbase::ScopeGuard stop([&] {
    if (process) TerminateProcess(process.get(), 9);
  });
  // Killed while the mailbox is being written.
  auto writing = [&] {
    for (const std::string& name : Tree(mail))
      if (name.rfind("~kst", 0) == 0) return true;
    return false;
  };
  const std::string held = archive_ + ".held";
  const DWORD deadline = GetTickCount() + 120000;
  while (!test::PathExists(held) && WaitForSingleObject(process.get(), 5) == WAIT_TIMEOUT &&
         GetTickCount() < deadline) {
  }
  ASSERT_TRUE(test::PathExists(held)) << "the restore never came to the middle of the mailbox";
  TerminateProcess(process.get(), 9);
  WaitForSingleObject(process.get(), 30000);
  process.reset();
  thread.reset();

  // The kill leaves the file in the making beside the mailbox, which stays as it was.
  ASSERT_TRUE(writing());
  EXPECT_EQ(ReadFileText(mail + "Inbox"), "old inbox");
  const std::string prefs = ReadFileText(profile_ + "prefs.js");
  EXPECT_TRUE(prefs == "old prefs" || prefs == kThunderbirdPrefs) << prefs;
  // The next backup or restore removes it first.
  EXPECT_TRUE(RemoveLeftovers().empty());
  EXPECT_FALSE(writing());
  EXPECT_EQ(Tree(mail), std::vector<std::string>{"Inbox"});
  EXPECT_EQ(ReadFileText(mail + "Inbox"), "old inbox");
}

}  // namespace
}  // namespace kestrelle
