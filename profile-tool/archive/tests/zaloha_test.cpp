/*
 * Exercises the profile backup end to end: ReadProfileComponents picks the profile folder and sets
 * which component boxes are checked and enabled, BackupProfile collects files, writes the archive
 * with its indexfile.txt and replaces the old archive, and VerifyBackupFile reads an archive back
 * against a task. The Backup fixture makes a temporary root holding the profile folder abc.default
 * and the archive path backup.kst, and its helpers write profile files, tick boxes by number, run
 * the backup through a TRecordingUi and read back entry names and the index. The recording UI's
 * calls stand in for the window: "line " calls are report lines, "action " calls are the progress
 * text and "bar " calls are the bar. Most tests check what the archive holds, what the report
 * names as left out, and that a failed run keeps the earlier archive byte for byte with nothing
 * else beside it.
 */
#include "zaloha.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "ansistr.h"
#include "apptypes.h"
#include "archivefixtures.h"
#include "fixtures.h"
#include "handleowners.h"
#include "indexfile.h"
#include "l10n.h"
#include "recordingui.h"
#include "scopeguard.h"
#include "settings.h"
#include "sysfiles.h"
#include "zipfactory.h"

namespace kestrelle {
namespace {

using Names = std::vector<std::string>;
using test::ReadFileText;
using test::WriteFileText;

// Separator line in the index: it follows the component flags, closes the list of external folders
// and closes the list of unknown entries, so an index with no external folders holds it at
// positions 5 and 6.
const std::string kSep = "****////\\\\\\\\****";

// Takes its argument by value and returns the sorted copy, so archive listings compare without
// depending on entry order.
Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The ".directory" preference of account number server for a folder given as text.
std::string DirectoryLine(int server, const std::string& folder) {
  // Backslashes are doubled because prefs.js stores each one escaped; for example, folder D:\Mail
  // becomes "D:\\Mail" inside the quoted value.
  return "user_pref(\"mail.server.server" + std::to_string(server) + ".directory\", \"" +
         ReplaceAll(folder, "\\", "\\\\") + "\");\n";
}

// Keeps only the report lines and drops the five-character "line " prefix, in call order.
std::vector<std::string> Lines(const test::TRecordingUi& ui) {
  std::vector<std::string> lines;
  for (const std::string& call : ui.Calls)
    if (call.rfind("line ", 0) == 0) lines.push_back(call.substr(5));
  return lines;
}

// Every file below folder, relative, with its content, to tell that a backup wrote nothing there.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  // Tree gives names relative to folder with a trailing backslash on folders, so only files are
  // read and compared.
  for (const std::string& name : test::Tree(folder)) {
    if (name.back() != '\\') files.emplace_back(name, ReadFileText(folder + name));
  }
  return files;
}

// Each test gets a fresh root, profile and archive path; members outlive SetUp, so state_ keeps
// box choices and other changes across several Run calls within one test.
class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::NewTempFolder(folders_);
    // The profile folder path ends with a backslash, which File relies on when it appends a
    // relative name.
    state_ = test::BackupState(folders_.Folder(root_ + "abc.default") + "\\", root_ + "backup.kst", kAppFirefox);
  }
  void File(const std::string& relative, const std::string& content = "x") {
    // Writes below the profile; relative names use backslashes, while archive entry names use
    // forward slashes.
    folders_.File(state_.ProfileDir.Utf8() + relative, content);
  }
  void Check(std::initializer_list<int> boxes) {
    for (int box : boxes) state_.CheckBoxes[static_cast<size_t>(box)].Checked = true;
  }
  // The unknown list is the user's choice of top-level entries not covered by the components; it
  // is empty unless a test passes one.
  TBackupResult Run(const std::vector<TUnknowItem>& unknown = {}) { return BackupProfile(ui_, state_, unknown); }
  // password_ stays nullptr unless a test sets it, so the index is read as from an unencrypted
  // archive.
  std::string Index() { return test::EntryContent(state_.BackupFile, "indexfile.txt", password_); }
  Names Stored() { return Sorted(test::EntryNames(state_.BackupFile)); }
  // Files the backup left beside the archive: none but the archive itself.
  Names Beside() {
    Names names;
    // A name with no backslash is a file directly in root; folders carry a trailing backslash, so
    // the profile and other folders never count.
    for (const std::string& name : test::Tree(root_))
      if (name.find('\\') == std::string::npos) names.push_back(name);
    return names;
  }

  // Program settings with a compression level of 0, held for the fixture's whole life so every run
  // in a test sees them.
  test::TProgramSettings settings_{"[General]\r\ncompressionLevel=0\r\n"};
  test::TFolderFixture folders_;
  test::TRecordingUi ui_;
  TWizardState state_;
  std::string root_;
  const char* password_ = nullptr;
};

TEST_F(Backup, ComponentsOfferedByWhatTheProfileHolds) {
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
  File("places.sqlite");
  File("x.s");
  File("cookies.sqlite");
  File("cert8.db");
  File("chrome\\userChrome.css");
  File("Cache\\a");
  struct Expect {
    int box;
    bool checked, enabled;
  };
  ReadProfileComponents(ui_, state_, true);
  // Each row is {box, checked, enabled}; a box that is off but enabled (7 and 15) can still be
  // chosen, while one that is off and disabled has nothing to back up in this profile.
  const Expect expected[] = {{1, true, true},  {2, true, true},    {3, false, false},  {4, true, true},
                             {5, true, true},  {6, false, false},  {7, false, true},   {8, true, true},
                             {9, true, true},  {10, true, true},   {11, false, false}, {12, false, false},
                             {13, true, true}, {14, false, false}, {15, false, true}};
  for (const Expect& e : expected) {
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(e.box)].Checked, e.checked) << e.box;
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(e.box)].Enabled, e.enabled) << e.box;
  }

  // Without mail the accounts-only box goes off too; an "Extensions" folder offers its box.
  TWizardState other;
  // A second state that has no profile list, so ProfileDir is set directly; its prefs.js holds no
  // mail identity.
  other.ProfileDir = test::P(root_ + "other\\");
  folders_.File(other.ProfileDir + "prefs.js", "user_pref(\"browser.x\", 1);\n");
  folders_.Folder(other.ProfileDir + "Extensions");
  ReadProfileComponents(ui_, other, true);
  EXPECT_FALSE(other.CheckBoxes[kBoxMail].Enabled);
  EXPECT_FALSE(other.CheckBoxes[kBoxAccountSettingsOnly].Enabled);
  EXPECT_TRUE(other.CheckBoxes[kBoxExtensions].Checked);
  EXPECT_TRUE(other.CheckBoxes[kBoxExtensions].Enabled);
  EXPECT_FALSE(other.CheckBoxes[kBoxCache].Enabled);
  EXPECT_TRUE(ui_.Warnings.empty());
}

TEST_F(Backup, TheWizardFindsTheSelectedProfileOrThePortableOneAndRefusesOthers) {
  folders_.File(root_ + "p1\\prefs.js", "");
  folders_.File(root_ + "portable\\prefs.js", "");
  // The first path carries leading and trailing blanks and no trailing backslash; the expectation
  // below shows it trimmed and given a backslash.
  state_.ProfileList = {{"first", test::P(" " + root_ + "p1 ")}, {"second", test::P(root_ + "p2")}};
  state_.ListBox2.Items = {"first", "second", "Portable profile"};
  state_.ListBox2.ItemIndex = 0;
  ReadProfileComponents(ui_, state_, false);
  EXPECT_EQ(state_.ProfileDir, test::P(root_ + "p1\\"));

  // Item 2 is the portable entry, so the portable folder is taken instead of a ProfileList entry
  // and also gets a trailing backslash.
  state_.PortableProfileDir = test::P(root_ + "portable");
  state_.ListBox2.ItemIndex = 2;
  ReadProfileComponents(ui_, state_, false);
  EXPECT_EQ(state_.ProfileDir, test::P(root_ + "portable\\"));
  EXPECT_TRUE(ui_.Warnings.empty());

  // A profile without "prefs.js", and no profile at all.
  for (int index : {1, -1}) {
    // Each case uses a fresh UI so its warnings and halt code are its own; index 1 names p2, which
    // has no prefs.js, and -1 with an empty portable folder leaves nothing to choose.
    test::TRecordingUi ui;
    state_.ListBox2.ItemIndex = index;
    state_.PortableProfileDir = test::P(index < 0 ? "" : state_.PortableProfileDir);
    EXPECT_THROW(ReadProfileComponents(ui, state_, false), TProgramHalted) << index;
    EXPECT_EQ(ui.Warnings,
              std::vector<std::string>{"Warning: The selected user profile is corrupted. The program will exit."});
    EXPECT_EQ(ui.HaltedWith, 1);
  }
}

TEST_F(Backup, AccountsSettingsOnlyTakesTheSettingsMasksWithoutTheGlobalMessageDatabase) {
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
  File("global-messages-db.sqlite");
  File("mailViews.dat");
  File("Mail\\Local Folders\\Inbox");
  File("Mail\\Local Folders\\Inbox.msf");
  File("Mail\\Local Folders\\msgFilterRules.dat");
  File("ImapMail\\imap.example\\panacea.rdf");
  File("News\\news.example\\hostinfo.msf");
  File("News\\newsrc-news.example.rc");
  // Box 7 alone: the index below records the mail flag as well, and the stored names show only
  // settings files, without mailboxes or the global message database.
  Check({7});
  ASSERT_TRUE(Run().Succeeded);
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "mailViews.dat", "Mail/Local Folders/msgFilterRules.dat",
                              "ImapMail/imap.example/panacea.rdf", "News/news.example/hostinfo.msf",
                              "News/newsrc-news.example.rc", "indexfile.txt"}));
  // The index records the mail component, and in a fifteenth position that it holds the account
  // settings only.
  EXPECT_EQ(SplitLines(Index())[4], "NYNNNNNNNNNNNNY");

  Check({2});
  // state_ persists from the first run, so the accounts-only box is still checked and must be
  // cleared to back up whole mail.
  state_.CheckBoxes[kBoxAccountSettingsOnly].Checked = false;
  ASSERT_TRUE(Run().Succeeded);
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "mailViews.dat", "global-messages-db.sqlite", "Mail/Local Folders/Inbox",
                              "Mail/Local Folders/Inbox.msf", "Mail/Local Folders/msgFilterRules.dat",
                              "ImapMail/imap.example/panacea.rdf", "News/news.example/hostinfo.msf",
                              "News/newsrc-news.example.rc", "indexfile.txt"}));
  // Without the accounts-only box the flags stop at fourteen characters.
  EXPECT_EQ(SplitLines(Index())[4], "NYNNNNNNNNNNNN");
}

TEST_F(Backup, EveryChosenComponentOnceAndMasksAtTheTopOnly) {
  File("prefs.js", "p");
  File("places.sqlite", "places");
  File("key3.db", "key");
  File("abook.mab");
  File("sub\\deep.mab");
  File("a.s");
  File("sub\\deep.s");
  File("f.w");
  File("bookmarkbackups\\b1.json");
  File("extensions\\{id}\\install.rdf");
  File("gm_scripts\\s.js");
  File("stylish.rdf");
  File("cache\\entry");
  // Boxes 1, 3, 4, 5, 9, 11, 13, 14 and 15; the deep files under "sub" show that the .mab and .s
  // masks are matched only at the top of the profile.
  Check({1, 3, 4, 5, 9, 11, 13, 14, 15});
  const TBackupResult result = Run();
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_EQ(Stored(),
            Sorted({"prefs.js", "places.sqlite", "key3.db", "abook.mab", "a.s", "f.w", "bookmarkbackups/b1.json",
                    "extensions/{id}/install.rdf", "gm_scripts/s.js", "stylish.rdf", "cache/entry", "indexfile.txt"}));
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "places.sqlite"), "places");
  // The fourteen flags follow boxes 1 to 15 without box 7: boxes 1 to 6 give YNYYYN, boxes 8 to 15
  // give NYNYNYYY, which matches the checked set above.
  EXPECT_EQ(SplitLines(Index())[4], "YNYYYNNYNYNYYY");
  // Only the archive is left in root, so no temporary file survives a successful run.
  EXPECT_EQ(Beside(), Names{"backup.kst"});
}

// The window is shown the files at a pace it can follow; whatever it skipped, it ends on the last
// file and a full bar before the archive is read back.
TEST_F(Backup, TheProgressEndsOnTheLastFileAndAFullBar) {
  // Forty-one files give the window more updates than it may show, which is why only the final
  // action and bar are checked.
  File("prefs.js", std::string(3000, 'p'));
  for (int i = 0; i < 40; ++i) File("bookmarkbackups\\b" + std::to_string(i) + ".json", std::string(500, 'b'));
  Check({1, 3});
  ASSERT_TRUE(Run().Succeeded);
  std::string lastAction, lastBar;
  for (const std::string& call : ui_.Calls) {
    if (call.rfind("action ", 0) == 0) lastAction = call;
    if (call.rfind("bar ", 0) == 0) lastBar = call;
  }
  std::string lastEntry = test::EntryNames(state_.BackupFile).back();
  // Archive names use forward slashes and the action text uses backslashes, so the last entry is
  // converted before comparing.
  std::replace(lastEntry.begin(), lastEntry.end(), '/', '\\');
  EXPECT_EQ(lastAction, "action " + L10n().GetText("Kestrelle14", "LANG_FILE") + ": " + lastEntry);
  // The bar call has the form "bar done/total"; the last one must show done equal to total and a
  // total that is not zero.
  const std::string total = lastBar.substr(lastBar.find('/') + 1);
  EXPECT_EQ(lastBar, "bar " + total + "/" + total);
  EXPECT_NE(total, "0");
}

TEST_F(Backup, ExternalAccountsAreStoredUnderTheirFolderNameAndListedInTheIndex) {
  // A folder outside the profile; only "acct" is named in prefs.js, so "other" must not reach the
  // archive.
  const std::string outside = test::NewTempFolder(folders_);
  folders_.File(outside + "acct\\Inbox", "external mail");
  folders_.File(outside + "acct\\Inbox.sbd\\Sub", "sub");
  folders_.File(outside + "other\\Trash", "not an account's");
  const std::string dir = ReplaceAll(outside + "acct\\", "\\", "\\\\");
  File("prefs.js",
       "user_pref(\"mail.identity.id1.fullName\", \"A\");\n"
       "user_pref(\"mail.server.server1.directory\", \"" +
           dir +
           "\");\n"
           "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");\n");
  File("Mail\\Local Folders\\Inbox", "local");
  Check({2});
  // password_ lets Index() decrypt the index; state_.Password is the password the backup uses.
  password_ = "pw";
  state_.Password = "pw";
  ASSERT_TRUE(Run().Succeeded);
  // The archive is written; its password does not wait in memory for the program's end.
  EXPECT_TRUE(state_.Password.empty());
  // A path ending with a backslash names the account folder, never its parent.
  EXPECT_EQ(state_.ExternalDirs, test::Ps({outside + "acct"}));
  EXPECT_EQ(Stored(),
            Sorted({"prefs.js", "Mail/Local Folders/Inbox", "acct/Inbox", "acct/Inbox.sbd/Sub", "indexfile.txt"}));
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "acct/Inbox", "pw"), "external mail");
  // Read without the password, the entry gives the helper's "<error>", which shows the external
  // files are encrypted too.
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "acct/Inbox"), "<error>");
  const std::vector<std::string> index = SplitLines(Index());
  ASSERT_GE(index.size(), 9u);
  // Positions 5 to 7: separator, the one external folder without a trailing backslash, separator.
  EXPECT_EQ(index[5], kSep);
  EXPECT_EQ(index[6], outside + "acct");
  EXPECT_EQ(index[7], kSep);
}

// Thunderbird names a folder outside the profile on the same drive both by its absolute path and
// relative to the profile ("[ProfD]../"); either way it is an external folder under its full path.
TEST_F(Backup, AMailFolderNamedThroughProfDDotDotIsArchivedAsAnExternalFolder) {
  // The profile is three levels below root_, so "[ProfD]../../../MailStore/pop.example.com" climbs
  // from abc.default through Profiles and Thunderbird to root_ and names the same folder as store.
  state_.ProfileDir = test::P(folders_.Folder(root_ + "Thunderbird\\Profiles\\abc.default") + "\\");
  const std::string store = root_ + "MailStore\\pop.example.com";
  folders_.File(store + "\\Inbox", "kept outside");
  folders_.File(store + "\\Inbox.sbd\\Sub", "sub");
  const std::string rel =
      "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]../../../MailStore/pop.example.com\");\n";
  const std::string abs =
      "user_pref(\"mail.server.server1.directory\", \"" + ReplaceAll(store, "\\", "\\\\") + "\");\n";
  struct Case {
    const char* shape;
    std::string lines;
  } cases[] = {{"both", abs + rel}, {"relative only", rel}, {"relative first", rel + abs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // The same prefs.js is rewritten for each case, and the archive at the same path is replaced
    // by each run.
    File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n" + c.lines +
                         "user_pref(\"mail.server.server1.type\", \"pop3\");\n");
    Check({2});
    const TBackupResult result = Run();
    ASSERT_TRUE(result.Succeeded) << result.Failure;
    EXPECT_EQ(state_.ExternalDirs, test::Ps({store}));
    EXPECT_EQ(Stored(),
              Sorted({"prefs.js", "pop.example.com/Inbox", "pop.example.com/Inbox.sbd/Sub", "indexfile.txt"}));
    EXPECT_EQ(test::EntryContent(state_.BackupFile, "pop.example.com/Inbox"), "kept outside");
    const std::vector<std::string> index = SplitLines(Index());
    ASSERT_GE(index.size(), 8u);
    // The index lists store with backslashes, not the "[ProfD]../" spelling.
    EXPECT_EQ(index[6], store);
    EXPECT_EQ(index[7], kSep);
  }
}

// A folder that prefs.js names, that exists and that the archive does not hold fails the backup,
// whatever the collecting missed: here a folder of the profile outside its three mail folders.
TEST_F(Backup, AMailFolderThatTheArchiveLacksFailsTheBackup) {
  // MyMail\pop is inside the profile but is none of the profile's mail folders that the collection
  // takes, so the archive lacks it; server3 names a folder that does not exist.
  File("prefs.js",
       "user_pref(\"mail.identity.id1.fullName\", \"A\");\n"
       "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]MyMail/pop\");\n"
       "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
       // Named but gone: nothing to hold, and named as left out.
       "user_pref(\"mail.server.server3.directory-rel\", \"[ProfD]../gone\");\n");
  File("MyMail\\pop\\Inbox", "mail");
  File("Mail\\Local Folders\\Inbox", "local");
  // An earlier archive at the target, so the test can show that a failed run leaves it as it was.
  WriteFileText(state_.BackupFile, "the earlier archive");
  Check({2});
  const TBackupResult result = Run();
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.Failure, "Backup's file isn't valid. Backup has failed.");
  EXPECT_EQ(Lines(ui_), (std::vector<std::string>{
                            "Mail folder left out, it does not exist: " + root_ + "gone",
                            "The archive lacks \"MyMail\\pop\\Inbox\" of the mail folder \"" +
                                state_.ProfileDir.Utf8() + "MyMail\\pop\".",
                        }));
  // The failure reason is the last report line, the one that names the missing file.
  EXPECT_EQ(result.Reason, Lines(ui_).back());
  EXPECT_EQ(ReadFileText(state_.BackupFile), "the earlier archive");
  EXPECT_EQ(Beside(), Names{"backup.kst"});

  // Taken as an unknown entry, the folder is in the archive and the backup stands.
  test::TRecordingUi ui;
  // A fresh UI so the earlier report lines do not mix in; MyMail taken as a chosen unknown folder
  // puts MyMail/pop/Inbox in the archive.
  ASSERT_TRUE(BackupProfile(ui, state_, {TUnknowItem("MyMail", true)}).Succeeded);
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "Mail/Local Folders/Inbox", "MyMail/pop/Inbox", "indexfile.txt"}));
}

TEST_F(Backup, AccountFoldersThatNameNoFolderOfTheirOwnAreSkippedAndListed) {
  struct Case {
    const char* path;
    bool taken;
    const char* folder = "";
    const char* parent = "";
    const char* name = "";
  };
  // A path is taken only when it has a folder name of its own below a parent: trailing backslashes
  // are dropped and a UNC share counts, while roots, bare drives, empty, server-only, "." or ".."
  // endings and relative names are refused.
  const Case cases[] = {
      {"D:\\Mail\\acct", true, "D:\\Mail\\acct", "D:\\Mail\\", "acct"},
      {"D:\\Mail\\acct\\\\", true, "D:\\Mail\\acct", "D:\\Mail\\", "acct"},
      {"\\\\server\\share", true, "\\\\server\\share", "\\\\server\\", "share"},
      {"D:\\", false},
      {"D:", false},
      {"\\\\", false},
      {"", false},
      {"\\\\server\\", false},
      {"D:\\Mail\\..", false},
      {"D:\\.", false},
      {"acct", false},
  };
  for (const Case& c : cases) {
    TPath folder, parent, name;
    EXPECT_EQ(SplitAccountFolder(test::P(c.path), folder, parent, name), c.taken) << c.path;
    if (!c.taken) continue;
    EXPECT_EQ(folder.Utf8(), c.folder);
    EXPECT_EQ(parent.Utf8(), c.parent);
    EXPECT_EQ(name.Utf8(), c.name);
  }

  File("prefs.js",
       "user_pref(\"mail.identity.id1.fullName\", \"A\");\n"
       "user_pref(\"mail.server.server1.directory\", \"C:\\\\\");\n");
  Check({2});
  ASSERT_TRUE(Run().Succeeded);
  EXPECT_TRUE(state_.ExternalDirs.empty());
  EXPECT_EQ(Lines(ui_).back(), "Mail folder left out, its path names no folder of its own: C:\\");
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "indexfile.txt"}));
}

// An account whose folder is missing when the backup runs (a drive that is not plugged in) has
// nothing to give; the backup stands, but says that it left the folder out, as it does of every
// other item. A missing folder inside the profile has nothing that the profile's own mail folders
// would not hold.
TEST_F(Backup, AnAccountFolderThatDoesNotExistIsNamedAsLeftOut) {
  // Four accounts: one present outside, one outside but missing, one relative to the profile but
  // missing, and the profile's Local Folders, which is not created.
  const std::string outside = test::NewTempFolder(folders_);
  folders_.File(outside + "present\\Inbox", "mail");
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n" + DirectoryLine(1, outside + "present") +
                       DirectoryLine(2, outside + "unplugged\\pop") +
                       "user_pref(\"mail.server.server3.directory-rel\", \"[ProfD]../elsewhere/imap\");\n"
                       "user_pref(\"mail.server.server4.directory-rel\", \"[ProfD]Mail/Local Folders\");\n");
  Check({2});
  const TBackupResult result = Run();
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_EQ(state_.ExternalDirs, test::Ps({outside + "present"}));
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "present/Inbox", "indexfile.txt"}));
  const std::vector<std::string> leftOut = {"Mail folder left out, it does not exist: " + outside + "unplugged\\pop",
                                            "Mail folder left out, it does not exist: " + root_ + "elsewhere\\imap"};
  EXPECT_EQ(Lines(ui_), leftOut);
  EXPECT_EQ(result.LeftOut, leftOut);
  // The incomplete text carries the count of left-out items, here the two missing folders.
  EXPECT_EQ(result.Incomplete, FormatFirst(L10n().GetText("Kestrelle14", "LANG_BACKUP_INCOMPLETE"), "2"));
}

TEST_F(Backup, AnExternalFileStoredUnderTheNameOfAProfileFileIsNamedAsLeftOut) {
  const std::string outside = test::NewTempFolder(folders_);
  folders_.File(outside + "Mail\\Inbox", "the account's inbox");
  // The account folder's last component is "Mail", so its Inbox is stored as Mail/Inbox, the same
  // name as the profile's own Mail\Inbox.
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n" + DirectoryLine(1, outside + "Mail"));
  File("Mail\\Inbox", "the profile's inbox");
  Check({2});
  ASSERT_TRUE(Run().Succeeded);
  // The external file takes the name, and the profile file is reported as left out.
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "Mail/Inbox"), "the account's inbox");
  EXPECT_EQ(Lines(ui_), std::vector<std::string>{"Left out, another file is stored under its name: " +
                                                 state_.ProfileDir.Utf8() + "Mail\\Inbox"});
}

TEST_F(Backup, MoreThanTwentyFiveExternalFoldersAreAllKept) {
  const std::string outside = test::NewTempFolder(folders_);
  std::string prefs = "user_pref(\"mail.identity.id1.fullName\", \"A\");\n";
  std::vector<std::string> expected;
  // Thirty accounts, each writing its number into its Inbox so the last one can be told apart.
  for (int i = 1; i <= 30; ++i) {
    const std::string folder = outside + "acct" + std::to_string(i);
    folders_.File(folder + "\\Inbox", std::to_string(i));
    prefs += "user_pref(\"mail.server.server" + std::to_string(i) + ".directory\", \"" +
             ReplaceAll(folder, "\\", "\\\\") + "\");\n";
    expected.push_back(folder);
  }
  File("prefs.js", prefs);
  Check({2});
  ASSERT_TRUE(Run().Succeeded);
  EXPECT_EQ(state_.ExternalDirs, test::Ps(expected));
  const std::vector<std::string> index = SplitLines(Index());
  ASSERT_GE(index.size(), 37u);
  // Positions 6 to 35 hold the thirty folders in prefs.js order, and position 36 closes the list.
  EXPECT_EQ(std::vector<std::string>(index.begin() + 6, index.begin() + 36), expected);
  EXPECT_EQ(index[36], kSep);
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "acct30/Inbox"), "30");
}

TEST_F(Backup, ChosenUnknownEntriesAreTheOnesGivenAndTheIndexNamesThem) {
  File("prefs.js", "p");
  File("gm_data\\a.txt", "a");
  File("notes.txt", "n");
  // late.txt is not in the unknown list passed below, so it must not be stored.
  File("late.txt", "appeared after the list was shown");
  const TBackupResult result =
      Run({TUnknowItem("gm_data", true), TUnknowItem("notes.txt", false), TUnknowItem("vanished", true)});
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_EQ(Stored(), Sorted({"gm_data/a.txt", "notes.txt", "indexfile.txt"}));
  EXPECT_EQ(Lines(ui_),
            std::vector<std::string>{"Left out, it no longer exists: " + state_.ProfileDir.Utf8() + "vanished"});
  const std::vector<std::string> index = SplitLines(Index());
  // After the component flags and the two separators come a "dir" or "file" line and its name for
  // each stored unknown entry, closed by a separator; the vanished entry is not listed.
  EXPECT_EQ(std::vector<std::string>(index.begin() + 7, index.end()),
            (std::vector<std::string>{"dir", "gm_data", "file", "notes.txt", kSep}));
}

TEST_F(Backup, NothingIsWrittenIntoTheProfileAndTheUsersIndexFileStays) {
  File("prefs.js", "p");
  File("indexfile.txt", "the user's own");
  // Every file of the profile with its content, taken before the run and compared after it.
  const auto before = Snapshot(state_.ProfileDir.Utf8());
  Check({1});
  // The user's indexfile.txt is chosen as an unknown entry, yet the archive holds one
  // indexfile.txt, and its first line is the program's index.
  ASSERT_TRUE(Run({TUnknowItem("indexfile.txt", false)}).Succeeded);
  EXPECT_EQ(Snapshot(state_.ProfileDir.Utf8()), before);
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "indexfile.txt"}));
  EXPECT_EQ(SplitLines(Index())[0], "Kestrelle");
}

TEST_F(Backup, ABackupThatFailsLeavesTheOldArchiveByteForByte) {
  File("prefs.js", "p");
  File("places.sqlite", "locked later");
  Check({1, 4});
  WriteFileText(state_.BackupFile, "the earlier archive");

  // A file that is taken away while the archive is written.
  struct TLockingUi : test::TRecordingUi {
    // Taken by SetActionText at the first progress text if it was not taken earlier; share mode 0
    // keeps every other open of the file from succeeding while the handle lives.
    std::string path;
    tbase::FileHandle lock;
    void SetActionText(const std::string& text) override {
      if (!lock) lock.reset(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      TRecordingUi::SetActionText(text);
    }
  } locking;
  // The lock is held until `locking` is destroyed at the end of the test.
  locking.path = state_.ProfileDir.Utf8() + "places.sqlite";
  // Taken before the work starts: the workers may read the file before the window shows any text.
  locking.lock.reset(CreateFileA(locking.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locking.lock);
  // Box 4 takes places.sqlite, which cannot be opened while locked, so the archive write reports
  // exactly one zip error naming it.
  const TBackupResult result = BackupProfile(locking, state_, {});
  EXPECT_FALSE(result.Succeeded);
  ASSERT_EQ(locking.ZipErrors.size(), 1u);
  EXPECT_NE(locking.ZipErrors[0].find("places.sqlite"), std::string::npos);
  EXPECT_EQ(result.Failure, locking.ZipErrors[0]);
  // The report lists what was left out.
  EXPECT_EQ(Lines(locking), locking.ZipErrors);
  EXPECT_EQ(ReadFileText(state_.BackupFile), "the earlier archive");
  EXPECT_EQ(Beside(), Names{"backup.kst"});
}

// A power cut keeps a rename written through, but maybe not the data of the file renamed: the new
// archive's data goes to the disk while the old archive is still in place. A flush that fails keeps
// the old one.
TEST_F(Backup, TheNewArchiveIsFlushedWholeBeforeItReplacesTheOldOne) {
  // A 3000-byte prefs.js under box 1; the loop runs once with a working flush and once with a
  // failing one.
  File("prefs.js", std::string(3000, 'p'));
  Check({1});
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the flush fails" : "flushed");
    // The earlier archive is rewritten each time, since the first pass replaces it.
    WriteFileText(state_.BackupFile, "the earlier archive");
    std::vector<std::string> flushes;
    // The hook replaces the archive flush and records the new file's size and what the archive
    // path holds at that moment, so the order of flush and replace can be checked.
    SetArchiveFlush([&](HANDLE file) {
      LARGE_INTEGER size = {};
      GetFileSizeEx(file, &size);
      flushes.push_back(std::to_string(size.QuadPart) + " bytes, beside " + ReadFileText(state_.BackupFile));
      if (fails) {
        // ERROR_DISK_FULL with FALSE makes the flush fail as a full disk would.
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
      return FlushFileBuffers(file);
    });
    // Clears the hook when the pass ends, even if an assertion returns early.
    const tbase::ScopeGuard realFlush([] { SetArchiveFlush({}); });
    // A fresh UI per pass so ZipErrors counts only this run's errors.
    ui_ = {};
    const TBackupResult result = Run();
    EXPECT_EQ(result.Succeeded, !fails);
    const std::string now = ReadFileText(state_.BackupFile);
    if (fails) {
      EXPECT_EQ(now, "the earlier archive");
      ASSERT_EQ(ui_.ZipErrors.size(), 1u);
      EXPECT_EQ(result.Failure, ui_.ZipErrors[0]);
      // The run stops after the one failed flush and never tries a second.
      EXPECT_EQ(flushes.size(), 1u);
    } else {
      EXPECT_EQ(Stored(), Sorted({"prefs.js", "indexfile.txt"}));
      // One flush, of a file the final archive's size, while the earlier archive was still at the
      // backup path.
      EXPECT_EQ(flushes, std::vector<std::string>{std::to_string(now.size()) + " bytes, beside the earlier archive"});
    }
    EXPECT_EQ(Beside(), Names{"backup.kst"});
  }
}

TEST_F(Backup, AFullDiskIsToldWithTheUsersArchiveAndLeavesNothingBehind) {
  std::string noise(700000, '\0');
  uint32_t seed = 3;
  // A linear congruential sequence whose top byte fills each of the 700000 bytes, so the data does
  // not shrink much in the archive.
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  File("prefs.js", "p");
  File("places.sqlite", noise);
  Check({1, 4});
  const std::string small = root_ + "small\\";
  // A small disk mounted at small; the test is skipped when it cannot be mounted.
  test::TSmallDisk disk(small, 512);
  if (!disk.Mounted()) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root on the host";
  state_.BackupFile = test::P(small + "backup.kst");
  const TBackupResult result = Run();
  EXPECT_FALSE(result.Succeeded);
  const std::string told =
      FormatFirst(L10n().GetText("Kestrelle14", "LANG_ARCHIVE_DISK_FULL"), "\"" + state_.BackupFile.Utf8() + "\"");
  EXPECT_EQ(result.Failure, told);
  EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{told});
  // Only the ".mounted" entry remains, so no partial archive is left on the full disk.
  EXPECT_EQ(test::Tree(small), Names{".mounted"});
}

TEST_F(Backup, AnArchiveThatCannotBeReadBackIsRefusedAndTheOldOneStays) {
  File("prefs.js", std::string(4000, 'p'));
  Check({1});
  WriteFileText(state_.BackupFile, "the earlier archive");
  // Damages the new archive once it is written, before it is read back.
  struct TDamagingUi : test::TRecordingUi {
    // folder is searched for the temporary archive; written is set once progress reaches a total
    // above zero.
    std::string folder;
    bool written = false;
    void SetProgressPercent(int64_t done, int64_t total) override {
      // Set only when done equals a total greater than zero, so the damage waits until every byte
      // is counted.
      written = done == total && total > 0;
      TRecordingUi::SetProgressPercent(done, total);
    }
    void ProcessMessages() override {
      TRecordingUi::ProcessMessages();
      // Damages once: written is cleared before touching the files, so later message pumps do
      // nothing.
      if (!written) return;
      written = false;
      for (const std::string& name : test::Tree(folder)) {
        // Only files whose names start with "kst" are damaged; backup.kst, the earlier archive, is
        // left as it is.
        if (name.rfind("kst", 0) != 0) continue;
        std::string bytes = test::ReadFileText(folder + name);
        // Inside the stored data of the first entry, "prefs.js".
        bytes[100] = 'X';
        test::WriteFileText(folder + name, bytes);
      }
    }
  } damaging;
  damaging.folder = root_;
  const TBackupResult result = BackupProfile(damaging, state_, {});
  EXPECT_FALSE(result.Succeeded);
  // The read-back fails, so the backup is refused with the invalid-archive message and a matching
  // warning.
  EXPECT_EQ(result.Failure, "Backup's file isn't valid. Backup has failed.");
  EXPECT_EQ(damaging.Warnings, std::vector<std::string>{"Warning: Backup's file isn't valid. Backup has failed."});
  ASSERT_FALSE(Lines(damaging).empty());
  // The first report line names prefs.js, the entry whose data was damaged.
  EXPECT_NE(Lines(damaging)[0].find("prefs.js"), std::string::npos) << Lines(damaging)[0];
  EXPECT_EQ(ReadFileText(state_.BackupFile), "the earlier archive");
  EXPECT_EQ(Beside(), Names{"backup.kst"});
}

TEST_F(Backup, TheReadBackChecksEveryEntryItsPasswordAndTheTasksFiles) {
  File("prefs.js", std::string(3000, 'p'));
  File("places.sqlite", "b");
  // A task over the profile with two files; VerifyBackupFile is checked against it directly,
  // without BackupProfile.
  TBackupTask task(state_.ProfileDir.Utf8());
  task.AddFile("prefs.js");
  task.AddFile("places.sqlite");
  std::string problem;
  {
    // The factory lives only inside this block, so the archive it writes with password "secret" is
    // closed before it is opened again below.
    TZipFactory factory(ui_, state_, test::P(state_.BackupFile), test::P(state_.ProfileDir), "secret");
    ASSERT_TRUE(factory.AddTask(task));
    EXPECT_TRUE(VerifyBackupFile(factory, task, problem)) << problem;
  }
  // Another password opens nothing.
  EXPECT_FALSE(VerifyBackupFile(*TZipFactory::CreateForArchive(ui_, state_, test::P(state_.BackupFile), "wrong"), task,
                                problem));
  // An empty password fails too, and the problem then mentions "encrypted".
  EXPECT_FALSE(
      VerifyBackupFile(*TZipFactory::CreateForArchive(ui_, state_, test::P(state_.BackupFile), ""), task, problem));
  EXPECT_NE(problem.find("encrypted"), std::string::npos) << problem;

  // An archive that lacks a file of the task, and one whose data was damaged.
  TBackupTask more = task;
  // prefs.js is added a second time and cookies.sqlite once; only the file the archive does not
  // hold is named as lacking.
  more.AddFile("prefs.js");
  File("cookies.sqlite", "c");
  more.AddFile("cookies.sqlite");
  // An archive with an empty password, written from the first task only.
  TZipFactory plain(ui_, state_, test::P(root_ + "plain.kst"), test::P(state_.ProfileDir), "");
  ASSERT_TRUE(plain.AddTask(task));
  EXPECT_TRUE(VerifyBackupFile(plain, task, problem)) << problem;
  EXPECT_FALSE(VerifyBackupFile(plain, more, problem));
  EXPECT_EQ(problem, "The archive lacks \"cookies.sqlite\".");
  std::string bytes = ReadFileText(root_ + "plain.kst");
  // Flipping bits at byte 200 damages the archive, and verification must fail.
  bytes[200] ^= 0x55;
  WriteFileText(root_ + "plain.kst", bytes);
  EXPECT_FALSE(VerifyBackupFile(plain, task, problem));
  // A file that is not an archive at all also fails verification.
  WriteFileText(root_ + "plain.kst", "no archive at all");
  EXPECT_FALSE(VerifyBackupFile(plain, task, problem));
}

TEST_F(Backup, AProfileWithoutPrefsWritesNothing) {
  // The profile folder holds no prefs.js, so the run fails before writing anything.
  WriteFileText(state_.BackupFile, "the earlier archive");
  const TBackupResult result = Run();
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.Failure, "The selected user profile is corrupted.");
  EXPECT_EQ(ReadFileText(state_.BackupFile), "the earlier archive");
}

// A mailbox is named after its folder, so any name may come: it is stored under its own name.
// Names of any code page are stored, an unknown entry at the top among them; what the user chose
// and the backup still cannot take (a link) makes the backup incomplete, not a plain success.
TEST_F(Backup, MailboxesOfAnyNameAreStoredAndWhatIsLeftOutMakesTheBackupIncomplete) {
  // Mailboxes named with wide characters, including one in a .sbd subfolder, plus an unknown
  // top-level file, all written through wide-character calls.
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
  File("Mail\\Local Folders\\Inbox", "i");
  const std::wstring local = test::Wide(state_.ProfileDir.Utf8() + "Mail\\Local Folders\\");
  test::WriteWideFile(local + L"\xFF3C\x0065vil", "e");
  test::WriteWideFile(local + test::kCyrillicFolder, "reports");
  test::WriteWideFile(local + test::kCyrillicFolder + L".sbd\\" + test::kEmojiFolder, "post");
  const std::string profile = state_.ProfileDir.Utf8();
  test::WideNamedFile(test::Wide(profile) + std::wstring(1, L'\x0141') + L"odz.txt", "unknown, unrepresentable");
  // A profilefiles.txt setting that names only prefs.js and Mail\*.* for this test.
  const test::TProgramSettings knownNames("prefs.js\r\nMail\\*.*\r\n", "profilefiles.txt");
  const std::string elsewhere = test::NewTempFolder(folders_);
  // "linked" is a folder link to another temporary folder, chosen as an unknown folder below,
  // which the backup must leave out.
  ASSERT_TRUE(test::MakeFolderLink(profile + "linked", elsewhere));
  Check({2});
  const std::string lodz = "\xC5\x81odz.txt";
  // The link's folder and the wide-named file are passed as unknown entries; the file's name is
  // given in UTF-8 through TPath::FromUtf8.
  const TBackupResult result = Run({TUnknowItem("linked", true), TUnknowItem(TPath::FromUtf8(lodz), false)});
  // Removed before the assertions, so an early return from a failed ASSERT cannot leave the link
  // behind.
  test::RemoveFolderLink(profile + "linked");
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  const std::string reports = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B";
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "Mail/Local Folders/Inbox",
                              "Mail/Local Folders/\xEF\xBC\xBC"
                              "evil",
                              "Mail/Local Folders/" + reports,
                              "Mail/Local Folders/" + reports + ".sbd/Post \xF0\x9F\x93\xAC", lodz, "indexfile.txt"}));
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "Mail/Local Folders/" + reports + ".sbd/Post \xF0\x9F\x93\xAC"),
            "post");
  EXPECT_EQ(test::EntryContent(state_.BackupFile, lodz), "unknown, unrepresentable");
  const Names leftOut = {"Left out, a link to another folder: " + profile + "linked"};
  // Only the link is left out, so the incomplete text counts one item.
  EXPECT_EQ(Sorted(Lines(ui_)), Sorted(leftOut));
  EXPECT_EQ(Sorted(result.LeftOut), Sorted(leftOut));
  EXPECT_EQ(result.Incomplete, "The backup is incomplete, items left out: 1. You can read the report below:");

  // Without them the backup is a plain success.
  DeleteFileW((test::Wide(profile) + std::wstring(1, L'\x0141') + L"odz.txt").c_str());
  // With the link and the file both gone and no unknown entries, nothing is left out and
  // Incomplete stays empty.
  const TBackupResult whole = Run();
  ASSERT_TRUE(whole.Succeeded) << whole.Failure;
  EXPECT_TRUE(whole.Incomplete.empty()) << whole.Incomplete;
  EXPECT_TRUE(whole.LeftOut.empty());
}

// A chrome folder shared with another profile is a link: nothing below it is read, whichever
// component names its files, and a link met by several components or masks counts once.
TEST_F(Backup, NothingIsReadThroughAFolderLinkAndEachLinkCountsOnce) {
  // The profile's chrome and Mail folders are made links to temporary folders that hold files, so
  // anything read through them would show up in the archive.
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
  const std::string profile = state_.ProfileDir.Utf8();
  const std::string shared = test::NewTempFolder(folders_);
  folders_.File(shared + "userChrome.css", "the other profile's");
  folders_.File(shared + "userContent.css", "the other profile's");
  const std::string mail = test::NewTempFolder(folders_);
  folders_.File(mail + "popstate.dat", "not this profile's");
  ASSERT_TRUE(test::MakeFolderLink(profile + "chrome", shared));
  // Each link is removed by a guard, even when an assertion ends the test early.
  const tbase::ScopeGuard unlinkChrome([&] { test::RemoveFolderLink(profile + "chrome"); });
  ASSERT_TRUE(test::MakeFolderLink(profile + "Mail", mail));
  const tbase::ScopeGuard unlinkMail([&] { test::RemoveFolderLink(profile + "Mail"); });
  // User styles, Extensions (which takes the chrome folder) and the accounts' settings.
  Check({1, 7, 8, 14});
  const TBackupResult result = Run();
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  // Nothing from either linked folder is stored, and each link appears once in the report although
  // several boxes reach it.
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "indexfile.txt"}));
  const Names leftOut = {"Left out, a link to another folder: " + profile + "chrome",
                         "Left out, a link to another folder: " + profile + "Mail"};
  EXPECT_EQ(Sorted(Lines(ui_)), Sorted(leftOut));
  EXPECT_EQ(Sorted(result.LeftOut), Sorted(leftOut));
  EXPECT_EQ(result.Incomplete, "The backup is incomplete, items left out: 2. You can read the report below:");
}

// A link to a file, where the system makes one that shows as a link. Wine's links to files look
// like plain files in every listing and query, so there none can be made.
bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
  // The unprivileged flag is tried first; if that call fails, a second call without any flag is
  // tried.
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged) &&
      !CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) {
    return false;
  }
  // A link is reported as made only when its attributes show a reparse point, so a link that reads
  // as a plain file returns false.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A named file and a file met by a scan that are links to files outside the profile are left out,
// each counted, instead of being stored with the outside file's content.
TEST_F(Backup, LinksToFilesAreLeftOutAndCounted) {
  // A prefs.js with no mail identity; boxes 1, 4 and 14 take prefs.js, places.sqlite and the
  // extensions folder.
  File("prefs.js", "user_pref(\"a\", 1);\n");
  File("extensions\\{abc}\\install.rdf", "i");
  const std::string outside = test::NewTempFolder(folders_);
  folders_.File(outside + "places.sqlite", "not this profile's");
  const std::wstring profile = test::Wide(state_.ProfileDir.Utf8());
  // places.sqlite is a link to a file outside the profile; without a link that shows as one, the
  // test is skipped.
  if (!MakeFileLink(profile + L"places.sqlite", test::Wide(outside + "places.sqlite"))) {
    GTEST_SKIP() << "no link to a file that shows as a link can be made here";
  }
  const tbase::ScopeGuard unlinkPlaces([&] { DeleteFileW((profile + L"places.sqlite").c_str()); });
  // A second link, met by scanning the extensions folder rather than named by a component.
  const std::wstring linkedData = profile + L"extensions\\\x0444\x0430\x0439\x043B.txt";
  ASSERT_TRUE(MakeFileLink(linkedData, test::Wide(outside + "places.sqlite")));
  const tbase::ScopeGuard unlinkData([&] { DeleteFileW(linkedData.c_str()); });
  Check({1, 4, 14});
  const TBackupResult result = Run();
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "extensions/{abc}/install.rdf", "indexfile.txt"}));
  ASSERT_EQ(result.LeftOut.size(), 2u);
  // Sorted, the places.sqlite line comes second; the other left-out line is the link found under
  // extensions.
  EXPECT_EQ(Sorted(result.LeftOut)[1],
            "Left out, a link to a file elsewhere: " + state_.ProfileDir.Utf8() + "places.sqlite");
  EXPECT_EQ(result.Incomplete, "The backup is incomplete, items left out: 2. You can read the report below:");
}

// Tools other than Windows' own can end a name with a blank or a dot, which the usual form of a
// path drops: such a mailbox, or a folder so named, is read under its own name, beside the one
// whose name it would otherwise become.
TEST_F(Backup, NamesEndingWithABlankOrADotAreReadAsTheyAre) {
  File("prefs.js", "user_pref(\"mail.identity.id1.fullName\", \"A\");\n");
  File("Mail\\Local Folders\\Inbox", "plain");
  // The "\\?\" prefix keeps a trailing blank or dot in a name that the usual path form would drop.
  const std::wstring local = L"\\\\?\\" + test::Wide(state_.ProfileDir.Utf8() + "Mail\\Local Folders\\");
  // Removes the odd names through the same prefixed path; the folder is removed after its file,
  // since it must be empty first.
  const tbase::ScopeGuard removeOdd([&] {
    for (const wchar_t* name : {L"Inbox ", L"Trash.", L"Sent \\msg"}) DeleteFileW((local + name).c_str());
    RemoveDirectoryW((local + L"Sent ").c_str());
  });
  test::WideNamedFile(local + L"Inbox ", "blank");
  test::WideNamedFile(local + L"Trash.", "dot");
  ASSERT_TRUE(CreateDirectoryW((local + L"Sent ").c_str(), nullptr));
  test::WideNamedFile(local + L"Sent \\msg", "in a folder whose name ends with a blank");
  Check({2});
  const TBackupResult result = Run();
  ASSERT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_TRUE(result.LeftOut.empty());
  // Each odd name is stored beside the plain one it would otherwise collide with, and a folder
  // ending with a blank keeps its name in the entry path.
  EXPECT_EQ(Stored(), Sorted({"prefs.js", "Mail/Local Folders/Inbox", "Mail/Local Folders/Inbox ",
                              "Mail/Local Folders/Trash.", "Mail/Local Folders/Sent /msg", "indexfile.txt"}));
  const struct {
    const char* name;
    const char* content;
  } entries[] = {{"Mail/Local Folders/Inbox", "plain"},
                 {"Mail/Local Folders/Inbox ", "blank"},
                 {"Mail/Local Folders/Trash.", "dot"},
                 {"Mail/Local Folders/Sent /msg", "in a folder whose name ends with a blank"}};
  // Each entry's content shows which file was read under that name, so none was read in place of
  // another.
  for (const auto& entry : entries) EXPECT_EQ(test::EntryContent(state_.BackupFile, entry.name), entry.content);
}

}  // namespace
}  // namespace kestrelle
