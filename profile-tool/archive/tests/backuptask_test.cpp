/*
 * Tests TBackupTask, which collects the names of files to back up under a profile folder and adds
 * up their sizes. It also tests the free helpers AsWrittenPath, IsLink and JoinPath that its scans
 * use. Each fixture test builds files in a fresh temporary profile through TFolderFixture. It then
 * adds named files, folder scans or external files to a task and checks GetFiles, GetExternalFiles
 * and GetTotalSize. Together the tests fix which entries are listed, in what form, which folders a
 * scan enters or passes by, and what reaches the skip report.
 */
#include "backuptask.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "codepage.h"
#include "diskname.h"
#include "findfiles.h"
#include "fixtures.h"
#include "handleowners.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

// Gives each test its own temporary profile folder. Every path is built as profile_ plus a
// relative name, so profile_ carries its own trailing backslash.
class BackupTask : public ::testing::Test {
 protected:
  void SetUp() override { profile_ = test::NewTempFolder(folders_); }
  // Fills each file with size bytes of filler, so every expected total is just the sum of the
  // sizes given here.
  void File(const std::string& relative, size_t size) { folders_.File(profile_ + relative, std::string(size, 'x')); }
  // Joins each external file's folder and name with a bar, so a single vector comparison checks
  // both parts and their order.
  std::vector<std::string> Externals(const TBackupTask& task) {
    std::vector<std::string> list;
    for (const auto& external : task.GetExternalFiles())
      list.push_back(external.GetFolder() + "|" + external.GetFileName());
    return list;
  }
  test::TFolderFixture folders_;
  std::string profile_;
};

// A name that does not exist is dropped without error, while a name added twice is listed and
// counted twice. A new task counts nothing until something is added.
TEST_F(BackupTask, NamedFilesCountOnlyWhenTheyExistAndTwiceWhenAddedTwice) {
  File("prefs.js", 100);
  File("chrome\\userChrome.css", 7);
  TBackupTask task(profile_);
  EXPECT_EQ(task.GetTotalSize(), 0);
  task.AddFile("prefs.js");
  task.AddFile("missing.sqlite");
  task.AddFile("chrome\\userChrome.css");
  task.AddFile("chrome\\userContent.css");
  task.AddFile("prefs.js");
  EXPECT_EQ(task.GetFiles(), (std::vector<std::string>{"prefs.js", "chrome\\userChrome.css", "prefs.js"}));
  // prefs.js counts twice at 100 bytes and userChrome.css once at 7, giving 100 + 100 + 7 = 207.
  // The two missing names add nothing.
  EXPECT_EQ(task.GetTotalSize(), 207);
  EXPECT_TRUE(task.GetExternalFiles().empty());

  // In a profile where neither the named file nor the named folder exists, both calls leave the
  // list empty and the total at zero.
  TBackupTask empty(profile_);
  empty.AddFile("places.sqlite");
  empty.AddFolder("bookmarkbackups", "*.*");
  EXPECT_TRUE(empty.GetFiles().empty());
  EXPECT_EQ(empty.GetTotalSize(), 0);
}

// An external file keeps the folder it was found in instead of a name relative to the profile. As
// with AddFile, the missing Trash is dropped and only the 40-byte Inbox counts.
TEST_F(BackupTask, ExternalFilesKeepTheirFolder) {
  // The second temporary folder lies outside the profile. The trailing backslash is part of the
  // folder string that GetFolder must hand back.
  const std::string outside = folders_.Folder(test::NewTempFolder(folders_) + "Mail") + "\\";
  folders_.File(outside + "acct\\Inbox", std::string(40, 'i'));
  TBackupTask task(profile_);
  task.AddExternalFile("acct\\Inbox", outside);
  task.AddExternalFile("acct\\Trash", outside);
  EXPECT_EQ(Externals(task), std::vector<std::string>{outside + "|acct\\Inbox"});
  EXPECT_EQ(task.GetTotalSize(), 40);
}

// An empty folder name scans only the top level of the profile. The two .mab files there come back
// with a leading backslash, sub\deep.mab is never reached, and the total is 3 + 4 = 7.
TEST_F(BackupTask, TopOfTheProfileByMaskGivesBackslashNamesAndEntersNoOtherFolder) {
  File("abook.mab", 3);
  File("history.mab", 4);
  File("prefs.js", 5);
  File("sub\\deep.mab", 6);
  TBackupTask task(profile_);
  task.AddFolder("", "*.mab");
  EXPECT_EQ(task.GetFiles(), (std::vector<std::string>{"\\abook.mab", "\\history.mab"}));
  EXPECT_EQ(task.GetTotalSize(), 7);
}

TEST_F(BackupTask, AMaskThatMatchesNothingIsLookedForInEverySubfolder) {
  File("Mail\\Local Folders\\msgFilterRules.dat", 1);
  File("Mail\\Local Folders\\Inbox", 100);
  File("Mail\\pop.example.com\\Inbox.sbd\\sub.dat", 3);
  File("Mail\\news\\Inbox.sbd\\sub.dat", 4);
  File("Mail\\news\\popstate.dat", 2);
  TBackupTask task(profile_);
  task.AddFolder("Mail", "*.dat");
  // "news" holds a match, so its "Inbox.sbd", which does not match, is not entered.
  EXPECT_EQ(task.GetFiles(),
            (std::vector<std::string>{"Mail\\Local Folders\\msgFilterRules.dat", "Mail\\news\\popstate.dat",
                                      "Mail\\pop.example.com\\Inbox.sbd\\sub.dat"}));
  EXPECT_EQ(task.GetTotalSize(), 6);
}

// A full *.* scan lists only the 10-byte Inbox and leaves out both files inside Inbox.mozmsgs. The
// second constructor argument is a callback the scan invokes as it goes.
TEST_F(BackupTask, SearchIndexFoldersAreSkippedInFullScansButNotInTheFallback) {
  File("Mail\\Local Folders\\Inbox", 10);
  File("Mail\\Local Folders\\Inbox.mozmsgs\\1.wdseml", 20);
  File("Mail\\Local Folders\\Inbox.mozmsgs\\x.dat", 30);
  int pumps = 0;
  TBackupTask full(profile_, [&] { ++pumps; });
  full.AddFolder("Mail", "*.*");
  EXPECT_EQ(full.GetFiles(), std::vector<std::string>{"Mail\\Local Folders\\Inbox"});
  // One pump per folder met: "Local Folders" and "Inbox.mozmsgs".
  EXPECT_EQ(pumps, 2);

  // This scan runs with no callback. No .dat file sits directly in Mail, so the subfolder search
  // reaches into Inbox.mozmsgs and finds x.dat there, but not the .wdseml file, which the mask
  // excludes.
  TBackupTask settings(profile_);
  settings.AddFolder("Mail", "*.dat");
  EXPECT_EQ(settings.GetFiles(), std::vector<std::string>{"Mail\\Local Folders\\Inbox.mozmsgs\\x.dat"});
}

// ScanFolder's third argument is the folder's parent. When that parent lies outside the profile,
// each match goes to the external list as the parent plus the relative name, including files in
// the Inbox.sbd subfolder. GetFiles stays empty and the total is 8 + 2 = 10.
TEST_F(BackupTask, AccountFoldersOutsideTheProfileBecomeExternalFilesUnderTheirParent) {
  const std::string parent = test::NewTempFolder(folders_);
  folders_.File(parent + "acct\\Inbox", std::string(8, 'i'));
  folders_.File(parent + "acct\\Inbox.sbd\\Sub", std::string(2, 's'));
  TBackupTask task(profile_);
  task.ScanFolder("acct", "*.*", parent);
  EXPECT_TRUE(task.GetFiles().empty());
  EXPECT_EQ(Externals(task), (std::vector<std::string>{parent + "|acct\\Inbox", parent + "|acct\\Inbox.sbd\\Sub"}));
  EXPECT_EQ(task.GetTotalSize(), 10);

  // A folder whose path holds the profile's path counts as part of the profile.
  File("Mail\\acct\\Inbox", 5);
  TBackupTask inside(profile_);
  // With the profile itself as parent, the same call yields names relative to the profile, as
  // AddFolder does.
  inside.ScanFolder("Mail\\acct", "*.*", profile_);
  EXPECT_EQ(inside.GetFiles(), std::vector<std::string>{"Mail\\acct\\Inbox"});
  EXPECT_TRUE(inside.GetExternalFiles().empty());
}

// The handle opened below holds the file for writing and shares it only for reading, so the task's
// own open to read the size fails. AddFile throws fw::Exception, yet the name stays in GetFiles
// and nothing is added to the total. A caller must not assume that a throw leaves the list as it
// was.
TEST_F(BackupTask, AFileThatCannotBeOpenedForItsSizeRaisesAfterItWasListed) {
  File("places.sqlite", 10);
  tbase::FileHandle writer(CreateFileA((profile_ + "places.sqlite").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  // The check is stopped if the handle could not be opened, since without it the file would open
  // normally.
  ASSERT_TRUE(writer);
  TBackupTask task(profile_);
  EXPECT_THROW(task.AddFile("places.sqlite"), fw::Exception);
  EXPECT_EQ(task.GetFiles(), std::vector<std::string>{"places.sqlite"});
  EXPECT_EQ(task.GetTotalSize(), 0);
}

// Removes a test's link before the folders go, so that no removal follows it.
class TLinkScope {
 public:
  explicit TLinkScope(std::string link) : link_(std::move(link)) {}
  ~TLinkScope() { test::RemoveFolderLink(link_); }
  // Copying is deleted so that two scopes never remove the same link.
  TLinkScope(const TLinkScope&) = delete;
  TLinkScope& operator=(const TLinkScope&) = delete;

 private:
  std::string link_;
};

TEST(AsWrittenPath, OnlyPathsWithANameThatWindowsWouldTrimTakeTheFormAsWritten) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\p\\Mail\\Inbox", "C:\\p\\Mail\\Inbox"},
      {"C:\\p\\Mail\\Inbox ", "\\\\?\\C:\\p\\Mail\\Inbox "},
      {"C:\\p\\Mail\\Trash.", "\\\\?\\C:\\p\\Mail\\Trash."},
      {"C:\\p\\Sent \\msg", "\\\\?\\C:\\p\\Sent \\msg"},
      // That form resolves nothing itself: dots and doubled backslashes go first.
      {"C:\\p\\x\\..\\.\\Mail\\\\Inbox ", "\\\\?\\C:\\p\\Mail\\Inbox "},
      {"C:\\p\\..\\q\\msg", "C:\\p\\..\\q\\msg"},
      {"\\\\server\\share\\Inbox ", "\\\\?\\UNC\\server\\share\\Inbox "},
      {"\\\\?\\C:\\p\\Inbox ", "\\\\?\\C:\\p\\Inbox "},
      // A relative path has no form as written.
      {"Mail\\Inbox ", "Mail\\Inbox "},
  };
  for (const auto& c : cases) EXPECT_EQ(AsWrittenPath(c.path), c.expected) << c.path;
}

// Wine shows no link to a file as one, so the rule is tested on the entries a listing gives.
// Files of a cloud folder and deduplicated files are reparse points that hold their own data.
TEST(Links, AreFoldersThatAreReparsePointsAndFilesWhoseTagStandsForAnotherName) {
  constexpr DWORD kSymlink = 0xA000000C, kCloudPlaceholder = 0x9000001A, kDedup = 0x80000013;
  const struct {
    DWORD attributes, tag;
    bool link;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, 0, false},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kSymlink, true},
      {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT, true},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kCloudPlaceholder, false},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kDedup, false},
      // A tag without the attribute is left over in the find data, not a reparse point.
      {FILE_ATTRIBUTE_ARCHIVE, kSymlink, false},
      // A folder that is a reparse point leads elsewhere, whatever its tag.
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, kSymlink, true},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, kCloudPlaceholder, true},
      {FILE_ATTRIBUTE_DIRECTORY, kSymlink, false},
  };
  for (const auto& c : cases) {
    // The test sets only the two fields the rule is about and leaves the rest of the entry at its
    // defaults.
    TFoundEntry entry;
    entry.Attributes = c.attributes;
    entry.ReparseTag = c.tag;
    EXPECT_EQ(IsLink(entry), c.link) << std::hex << c.attributes << " " << c.tag;
  }
}

// Three links are made: one under Mail pointing outside, one inside Local Folders pointing back to
// Mail, and the extensions folder itself pointing outside. No scan enters any of them, so only the
// 3-byte Inbox is listed and nothing becomes external.
TEST_F(BackupTask, ALinkToAFolderIsNeverEnteredAndIsReported) {
  const std::string elsewhere = test::NewTempFolder(folders_);
  folders_.File(elsewhere + "whole-disk.bin", std::string(50, 'd'));
  File("Mail\\Local Folders\\Inbox", 3);
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "Mail\\disk", elsewhere));
  // Each scope is declared right after its link. The links are therefore removed when the test
  // body ends, before the fixture's folders_ cleans up the temporary folders.
  TLinkScope mailLink(profile_ + "Mail\\disk");
  // A link back to its own parent would loop for ever if it were followed.
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "Mail\\Local Folders\\loop", profile_ + "Mail"));
  TLinkScope loopLink(profile_ + "Mail\\Local Folders\\loop");
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "extensions", elsewhere));
  TLinkScope extensionsLink(profile_ + "extensions");

  std::vector<std::string> reported;
  TBackupTask task(profile_);
  // The callback receives the reason and the link's full path. Only the Link reason is expected
  // here, so any other reason would show up as "name" in the comparison.
  task.SetSkipReport([&](TSkipReason reason, const std::string& path) {
    reported.push_back((reason == TSkipReason::Link ? "link " : "name ") + path);
  });
  task.AddFolder("Mail", "*.*");
  task.AddFolder("Mail", "*.dat");
  // AddFolder on a folder that is itself a link reports it once and lists nothing from behind it.
  task.AddFolder("extensions", "*.*");
  EXPECT_EQ(task.GetFiles(), std::vector<std::string>{"Mail\\Local Folders\\Inbox"});
  EXPECT_TRUE(task.GetExternalFiles().empty());
  EXPECT_EQ(task.GetTotalSize(), 3);
  // The "*.dat" scan finds no match and looks into the subfolders instead, meeting both links again.
  std::sort(reported.begin(), reported.end());
  // After sorting, the five reports are the two links under Mail twice each, one per scan of Mail,
  // and extensions once.
  EXPECT_EQ(reported, (std::vector<std::string>{"link " + profile_ + "Mail\\Local Folders\\loop",
                                                "link " + profile_ + "Mail\\Local Folders\\loop",
                                                "link " + profile_ + "Mail\\disk", "link " + profile_ + "Mail\\disk",
                                                "link " + profile_ + "extensions"}));
}

// Names are listed in UTF-8, those that the code page cannot hold too, and never as the
// look-alikes that best fit would make of them ("..\\prefs.js" and a backslash of its own).
TEST_F(BackupTask, NamesOfAnyCodePageAreListedInUtf8) {
  File("Mail\\Local Folders\\Inbox", 3);
  File("Mail\\Local Folders\\r\xC3\xA9sum\xC3\xA9", 4);
  const std::wstring local = std::filesystem::path(profile_ + "Mail\\Local Folders\\").wstring();
  test::WideNamedFile(local + L"\xFF0E\xFF0E\xFF3Cprefs.js", "evil");
  test::WideNamedFile(local + L"\x0141\x00F3\x0064\x017A", "city");
  // The folder is created with the wide call, so the scan has to enter it by a name that need not
  // fit the code page.
  CreateDirectoryW((local + L"\x041E\x0442\x0447\x0451\x0442\x044B.sbd").c_str(), nullptr);
  test::WideNamedFile(local + L"\x041E\x0442\x0447\x0451\x0442\x044B.sbd\\\U0001F4EC", "emoji");
  // The profile path is handed to the task in UTF-8, like the names it returns.
  TBackupTask task(tbase::AnsiToUtf8(profile_));
  std::vector<std::string> reported;
  task.SetSkipReport([&](TSkipReason, const std::string& path) { reported.push_back(path); });
  task.AddFolder("Mail", "*.*");
  // The list is sorted before the comparison so the check does not depend on listing order.
  std::vector<std::string> files = task.GetFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"Mail\\Local Folders\\Inbox", "Mail\\Local Folders\\r\xC3\xA9sum\xC3\xA9",
                                      "Mail\\Local Folders\\\xC5\x81\xC3\xB3"
                                      "d\xC5\xBA",
                                      "Mail\\Local Folders\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B.sbd\\"
                                      "\xF0\x9F\x93\xAC",
                                      "Mail\\Local Folders\\\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\xBCprefs.js"}));
  // The total is the two filler files of 3 and 4 bytes plus the 4-, 4- and 5-byte contents written
  // by WideNamedFile.
  EXPECT_EQ(task.GetTotalSize(), 3 + 4 + 4 + 5 + 4);
  EXPECT_TRUE(reported.empty());
}

// JoinPath leaves exactly one backslash between its parts. It adds one when the first part lacks
// it, drops the leading one of the second, and leaves the first part as it is when the second is
// empty.
TEST(JoinedPaths, HaveOneBackslashAtTheJoint) {
  EXPECT_EQ(JoinPath("C:\\p\\", "prefs.js"), "C:\\p\\prefs.js");
  EXPECT_EQ(JoinPath("C:\\p\\", "\\abook.mab"), "C:\\p\\abook.mab");
  EXPECT_EQ(JoinPath("C:\\p", "Mail"), "C:\\p\\Mail");
  EXPECT_EQ(JoinPath("C:\\p\\", ""), "C:\\p\\");
  EXPECT_EQ(JoinPath("\\\\server\\share\\", "x"), "\\\\server\\share\\x");
}

}  // namespace
}  // namespace kestrelle
