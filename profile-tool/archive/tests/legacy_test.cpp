/*
 * Tests the restore of a legacy text backup into a Thunderbird profile by writing a backup file,
 * running RestoreProfile against a recording UI and then checking both the profile folder and the
 * calls the UI recorded. Section and Numbered build the backup body, Write puts the header in
 * front of it, and Run starts the restore. Tests that run more than once reset ui_ between runs,
 * so counters, boxes and warnings from an earlier run do not mix in. A halted restore is seen only
 * through ui_.HaltedWith and ui_.Warnings. The last standalone test reads lines through
 * TLegacyFile directly, with a limit of 8.
 */
#include "legacy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "apptypes.h"
#include "archivefixtures.h"
#include "fixtures.h"
#include "indexfile.h"
#include "l10n.h"
#include "recordingrestoreui.h"

namespace kestrelle {
namespace {

using test::ReadFileText;
using test::Tree;
using test::WriteFileText;

// Held as a std::string so it can be joined with + into backup text.
const std::string kSeparator(IndexSeparator);

// Lays out a section as its name line, the stored path line, one line the restore passes over,
// then the content lines. For example, Section("Historie", "history.dat", {"h"}) gives
// "Historie\r\nhistory.dat\r\nignored\r\nh\r\n" followed by the separator line. With ended false
// the separator is left off, which is how the truncation tests build a backup that ends inside a
// section.
std::string Section(const std::string& name, const std::string& stored, const std::vector<std::string>& lines,
                    bool ended = true) {
  std::string text = name + "\r\n" + stored + "\r\nignored\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  if (ended) text += kSeparator + "\r\n";
  return text;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// A prefs.js with a mail preference, which the restore without the mail component filters out.
const std::vector<std::string> kMailAndCookiePrefs = {"user_pref(\"mail.server.server1.type\", \"pop3\");",
                                                      "user_pref(\"network.cookie.cookieBehavior\", 2);"};

// Each line is ended with CRLF, matching how the tests expect a restored file to read.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class Legacy : public ::testing::Test {
 protected:
  // The backup sits in the temp root and the profile is a subfolder of it, so Tree(root_) can show
  // any file written outside the profile.
  void SetUp() override {
    root_ = test::NewTempFolder(folders_);
    profile_ = folders_.Folder(root_ + "profile") + "\\";
    backup_ = root_ + "old.txt";
    state_ = test::RestoreState(backup_, TBackupFormat::LegacyText, profile_, kAppThunderbird);
    // Check boxes 1 to 12 are all ticked except box 7; tests untick others as they need.
    for (int n = 1; n <= 12; ++n) state_.CheckBoxes[static_cast<size_t>(n)].Checked = n != 7;
  }
  void Write(const std::string& body) {
    // The header and a block between two separators come before the body, so the test's sections
    // begin after the second separator.
    WriteFileText(backup_, "Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSeparator + "\r\nYYYYYYYYYYYYYY\r\n" +
                               kSeparator + "\r\n" + body);
  }
  void Run() {
    // A halt reaches the test as TProgramHalted; catching it lets the test inspect the UI and the
    // profile afterwards.
    try {
      RestoreProfile(ui_, state_);
    } catch (const TProgramHalted&) {
    }
  }
  std::string Text(const char* section, const char* key) { return L10n().GetText(section, key); }
  // The one warning box of the restore's text of key.
  std::vector<std::string> Warning(const char* key) {
    // Wrapped in a vector so it can be compared directly with ui_.Warnings.
    return {Text("TForm1", "LANG_WARNING") + ": " + Text("TForm1", key)};
  }
  // The restore refused the backup as one that ends too early, and left the profile's
  // history.dat, which held "old history", as it was.
  void ExpectRefusedWithTheOldHistory() {
    EXPECT_EQ(ui_.HaltedWith, 1);
    EXPECT_EQ(ui_.Warnings, Warning("LANG_END_FILE"));
    EXPECT_EQ(ReadFileText(profile_ + "history.dat"), "old history");
    // Only history.dat may remain, so a partly written file left beside it would fail this check.
    EXPECT_EQ(Tree(profile_), std::vector<std::string>{"history.dat"});
  }

  test::TFolderFixture folders_;
  test::TRecordingRestoreUi ui_;
  TWizardState state_;
  std::string root_, profile_, backup_;
};

TEST_F(Legacy, SectionsAreRecognisedWithBlanksAroundTheirNamesButNotInAnotherCase) {
  Write(Section("  Kontakty \t", "abook.mab", {"address", "", "book"}) + Section("historie", "history.dat", {"h"}) +
        "a line between sections\r\n" + Section("Cookies", "\\cookies.txt", {"c"}));
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "abook.mab"), "address\r\n\r\nbook\r\n");
  EXPECT_EQ(ReadFileText(profile_ + "cookies.txt"), "c\r\n");
  EXPECT_EQ(Tree(profile_), (std::vector<std::string>{"abook.mab", "cookies.txt"}));
  EXPECT_EQ(ui_.Lines(), (std::vector<std::string>{Text("TForm1", "LANG_SOUBOR") + "abook.mab",
                                                   Text("TForm1", "LANG_SOUBOR") + "\\cookies.txt"}));
  EXPECT_TRUE(ui_.HasCall("action " + Text("TForm1", "LANG_KONTATKY1")));
  EXPECT_EQ(ui_.Position, 20);
  EXPECT_TRUE(ui_.FinalPage);
}

TEST_F(Legacy, AnUncheckedSectionIsOnlyComparedAndANameInsideItStartsACheckedOne) {
  state_.CheckBoxes[kBoxBookmarks].Checked = false;
  Write(Section("Oblibene polozky", "bookmarks.html", {"<html>", " Cookies ", "cookies.txt", "skipped", "c1"}) +
        Section("Historie", "history.dat", {"h"}));
  Run();
  EXPECT_FALSE(test::PathExists(profile_ + "bookmarks.html"));
  // "Cookies" inside the skipped section took the next two lines as its name and ignored line.
  EXPECT_EQ(ReadFileText(profile_ + "cookies.txt"), "c1\r\n");
  EXPECT_EQ(ReadFileText(profile_ + "history.dat"), "h\r\n");
}

// Content lengths of 98 and 99 lie on either side of the first check, 199 gives two checks, and an
// empty section gives none. In every case the file must still come out whole.
TEST_F(Legacy, TheApplicationCheckRunsAtEveryHundredthLineOfASection) {
  struct Case {
    int contentLines;
    int checks;
  } cases[] = {{98, 0}, {99, 1}, {199, 2}, {0, 0}};
  for (const Case& c : cases) {
    // Resets the check counter and recorded calls for each case.
    ui_ = {};
    Write(Section("Historie", "history.dat", Numbered(c.contentLines)));
    Run();
    EXPECT_EQ(ui_.RunningChecks, c.checks) << c.contentLines;
    EXPECT_EQ(ReadFileText(profile_ + "history.dat"), Joined(Numbered(c.contentLines))) << c.contentLines;
  }
}

TEST_F(Legacy, RetryWaitsForTheApplicationAndCancelEndsWithTheOldFileIntact) {
  WriteFileText(profile_ + "history.dat", "old history");
  Write(Section("Historie", "history.dat", Numbered(150)));
  // With the running state answered twice and Retry given both times, two boxes appear and the
  // restore then writes all 150 lines.
  ui_.RunningAnswers = 2;
  ui_.Answers = {IDRETRY, IDRETRY};
  Run();
  EXPECT_EQ(ui_.Boxes.size(), 2u);
  EXPECT_EQ(ui_.Boxes[0], Text("TForm1", "LANG_WARNING") +
                              ": Mozilla Thunderbird is running. Exit it and click the "
                              "Retry button.");
  EXPECT_EQ(ui_.BoxFlags[0], static_cast<unsigned>(MB_RETRYCANCEL | MB_ICONSTOP));
  EXPECT_EQ(ReadFileText(profile_ + "history.dat"), Joined(Numbered(150)));

  ui_ = {};
  WriteFileText(profile_ + "history.dat", "old history");
  // Cancel at the first box halts with 1, and the old history.dat stays as written before the run.
  ui_.RunningAnswers = 1;
  ui_.Answers = {IDCANCEL};
  Run();
  EXPECT_EQ(ui_.HaltedWith, 1);
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{Text("TForm1", "LANG_WARNING") +
                                                   ": You must exit Mozilla Thunderbird before backing up. The "
                                                   "program will exit."});
  EXPECT_EQ(ReadFileText(profile_ + "history.dat"), "old history");
  EXPECT_EQ(Tree(profile_), std::vector<std::string>{"history.dat"});
}

TEST_F(Legacy, ABackupThatEndsInsideASectionLeavesTheOldFileIntact) {
  // The backup is cut off in three places: after content without a separator, after the stored
  // path, and after the name alone.
  for (const std::string& body : {Section("Historie", "history.dat", Numbered(250), false),
                                  std::string("Historie\r\nhistory.dat\r\n"), std::string("Historie\r\n")}) {
    ui_ = {};
    WriteFileText(profile_ + "history.dat", "old history");
    Write(body);
    Run();
    ExpectRefusedWithTheOldHistory();
  }
}

TEST_F(Legacy, NamesThatLeadOutsideTheProfileAreRefusedAndTheirSectionsPassedOver) {
  std::string body;
  // Each of these names is refused, reported as not restored and its section skipped, while the
  // restore goes on. The trailing valid cookies section is then written as usual.
  const char* hostile[] = {"..\\escaped.txt",
                           "sub\\..\\..\\escaped.txt",
                           "C:\\escaped.txt",
                           "\\\\server\\share\\x",
                           "../escaped.txt",
                           "sub/../../escaped.txt",
                           "cookies.txt:stream",
                           "CON",
                           "",
                           "a\\\\b.txt",
                           "..",
                           "\\"};
  for (const char* name : hostile) body += Section("Cookies", name, {"x"});
  Write(body + Section("Cookies", "cookies.txt", {"kept"}));
  Run();
  EXPECT_EQ(ui_.HaltedWith, std::nullopt);
  // Nothing may land beside the profile or in the temp root beyond the backup itself.
  EXPECT_EQ(Tree(root_), (std::vector<std::string>{"old.txt", "profile\\", "profile\\cookies.txt"}));
  EXPECT_FALSE(test::PathExists(std::string("C:\\escaped.txt")));
  EXPECT_EQ(ReadFileText(profile_ + "cookies.txt"), "kept\r\n");
  for (const char* name : hostile) {
    EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + name)) << name;
  }
}

// Mail and user-style sections create the folders on their stored path, but a Cookies section
// whose folder is missing halts with a write error.
TEST_F(Legacy, MailAndUserStylesCreateTheirFoldersOthersNeedThem) {
  Write(Section("Mail", "Mail\\Local Folders\\Inbox", {"From x"}) +
        Section("Uzivatelske styly", "\\chrome\\userChrome.css", {"#a {}"}));
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "Mail\\Local Folders\\Inbox"), "From x\r\n");
  EXPECT_EQ(ReadFileText(profile_ + "chrome\\userChrome.css"), "#a {}\r\n");

  ui_ = {};
  Write(Section("Cookies", "nowhere\\cookies.txt", {"c"}));
  Run();
  EXPECT_EQ(ui_.HaltedWith, 1);
  EXPECT_EQ(ui_.Warnings, Warning("LANG_WRITE_ERROR2"));
}

TEST_F(Legacy, ARestoredPrefsIsFilteredAndTheProfilesOwnOneIsNot) {
  // With no prefs.js section in the backup, the profile's own prefs.js is left byte for byte.
  WriteFileText(profile_ + "prefs.js", "own\n\n");
  Write(Section("Cookies", "cookies.txt", {"c"}));
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "own\n\n");

  // With the mail box unticked, the restored prefs.js keeps only the non-mail preference.
  state_.CheckBoxes[kBoxMail].Checked = false;
  Write(Section("Nastaveni", "prefs.js", kMailAndCookiePrefs));
  Run();
  EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n");
}

TEST_F(Legacy, APrefsStoredUnderAnotherFormOfItsNameIsFilteredToo) {
  // Windows drops the trailing dot and blank and ignores the case; each one is the profile's
  // prefs.js.
  for (const char* stored : {"prefs.js.", "PREFS.JS", "\\prefs.js", "Prefs.Js. ."}) {
    SCOPED_TRACE(stored);
    ui_ = {};
    WriteFileText(profile_ + "prefs.js", "own\n");
    state_.CheckBoxes[kBoxMail].Checked = false;
    Write(Section("Cookies", stored, kMailAndCookiePrefs));
    Run();
    EXPECT_EQ(ReadFileText(profile_ + "prefs.js"), "user_pref(\"network.cookie.cookieBehavior\", 2);\r\n");
    // No second file under the variant name may appear beside prefs.js.
    EXPECT_EQ(Tree(profile_), std::vector<std::string>{"prefs.js"});
  }
}

TEST_F(Legacy, ALineLongerThanAnyBackupHoldsIsACorruptedBackup) {
  WriteFileText(profile_ + "history.dat", "old history");
  // One line longer than kMaxLegacyLine made of ordinary characters and one made only of CRs are
  // both refused.
  for (const std::string& line : {std::string(kMaxLegacyLine + 1, 'h'), std::string(kMaxLegacyLine + 1, '\r')}) {
    ui_ = {};
    Write(Section("Historie", "history.dat", {"first", line, "last"}));
    Run();
    ExpectRefusedWithTheOldHistory();
  }
  // Between the sections as well, where the restore only compares lines with section names.
  ui_ = {};
  // The overlong line comes before any section name.
  Write(std::string(kMaxLegacyLine + 1, ' ') + "\r\n" + Section("Historie", "history.dat", {"h"}));
  Run();
  ExpectRefusedWithTheOldHistory();
}

TEST(LegacyFile, ReadsLinesUpToItsLimitAndRefusesALongerOneBeforeReadingOn) {
  test::TFolderFixture folders;
  const std::string path = test::NewTempFolder(folders) + "lines.txt";
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // before the refusal
    bool refused;
  } cases[] = {
      {"12345678\r\nab\n", {"12345678", "ab"}, false},
      {"12345678", {"12345678"}, false},
      {"ab\r\n123456789\r\nc\r\n", {"ab"}, true},
      {"123456789", {}, true},
      // A CR within the line is part of it.
      {"12345678\r\r\n", {}, true},
  };
  for (const Case& c : cases) {
    WriteFileText(path, c.text);
    // A limit of 8 means 8 characters pass and 9 are refused. Lines read before the refusal are
    // kept.
    TLegacyFile file(test::P(path), 8);
    std::vector<std::string> lines;
    bool refused = false;
    try {
      std::string line;
      while (file.ReadLine(line)) lines.push_back(line);
    } catch (const ELegacyLineTooLong&) {
      refused = true;
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(refused, c.refused) << c.text;
  }
}

TEST_F(Legacy, AFolderLinkInsideTheProfileIsNotWrittenThrough) {
  const std::string elsewhere = folders_.Folder(root_ + "elsewhere");
  // Mail inside the profile is a link to a folder outside it, and the restore must report
  // Mail\Inbox as not restored rather than write there.
  ASSERT_TRUE(test::MakeFolderLink(profile_ + "Mail", elsewhere));
  Write(Section("Mail", "Mail\\Inbox", {"From x"}));
  Run();
  test::RemoveFolderLink(profile_ + "Mail");
  EXPECT_EQ(Tree(elsewhere + "\\"), std::vector<std::string>{});
  EXPECT_TRUE(ui_.HasLine(Text("Kestrelle14", "LANG_NOT_RESTORED") + "Mail\\Inbox"));
}

}  // namespace
}  // namespace kestrelle
