/*
 * Tests the batch mode, which reads the [General] section of an INI file, checks its action,
 * application, profile and output in that order, and prepares an unattended backup. InitBatchMode
 * works against a TMozManager built from profiles.ini files that the fixture writes under the
 * test's application-data folder. It leaves its results in module state, which BatchApplication,
 * BatchProfile, BatchOutputFile and GetBatchProfileFolder read and ResetBatchMode clears.
 * PrepareBatchBackup copies that state into a TWizardState, and each failed check appends one line
 * to an error log.
 */
#include "batchmode.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "archivefixtures.h"
#include "codepage.h"
#include "fixtures.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

// SetUp writes both profiles.ini files before it creates the manager. Tests that rewrite a
// profiles.ini create a new manager afterwards, so that the new file is read.
class BatchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Programs = {};
    const std::string app = test::AppData();
    // The profile names "default" and "Default User" both match profile=default in any case, which
    // a later test uses to show that the later match wins. The second file gives one absolute
    // path.
    folders_.File(app + "\\Mozilla\\Firefox\\profiles.ini",
                  "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/a.default\r\n"
                  "[Profile1]\r\nName=Default User\r\nIsRelative=1\r\nPath=Profiles/b.user\r\n");
    folders_.File(app + "\\Thunderbird\\profiles.ini",
                  "[Profile0]\r\nName=mail\r\nIsRelative=0\r\nPath=D:\\Mail Profile\r\n");
    root_ = test::NewTempFolder(folders_);
    manager_ = std::make_unique<TMozManager>();
  }
  // Batch state lives outside the fixture, so it is cleared after each test and no later test sees
  // it.
  void TearDown() override { ResetBatchMode(); }
  // Runs the checks on an INI file of these lines; the log's lines it added.
  bool Init(const std::string& lines) {
    // Each call writes a new numbered file, so no run reads a file left by an earlier one.
    const std::string ini = root_ + "batch" + std::to_string(++count_) + ".ini";
    test::WriteFileText(ini, "[General]\r\n" + lines);
    // state_ is reset so that its fields come only from this run.
    state_ = TWizardState();
    return InitBatchMode(*manager_, state_, test::P(ini));
  }
  std::string Log() { return log_.Text(); }

  test::TFolderFixture folders_;
  std::unique_ptr<TMozManager> manager_;
  TWizardState state_;
  test::TErrorLogScope log_;
  std::string root_;
  int count_ = 0;
};

// The first failing check ends the run with its message. The action is compared regardless of case
// and surrounding spaces, and backup is the only accepted action. The application must match a
// known one, and the profile name must be found. The output must be an absolute path whose folder
// lies at most one new level below an existing one.
TEST_F(BatchFile, ChecksInTheirOrderWithTheirMessages) {
  const std::string output = "output=" + root_ + "x.kst\r\n";
  struct Case {
    std::string lines;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"action=Backup\r\napplication=fire\r\nprofile=default\r\n" + output, nullptr},
      {"action= BACKUP \r\napplication=bird\r\nprofile=MAIL\r\n" + output, nullptr},
      {"action=restore\r\napplication=fire\r\nprofile=default\r\n" + output, "Bad action defined in config file."},
      {"application=fire\r\nprofile=default\r\n" + output, "Bad action defined in config file."},
      {"action=backup\r\napplication=seamonkey\r\nprofile=default\r\n" + output,
       "Bad application defined in config file."},
      {"action=backup\r\napplication=\r\nprofile=default\r\n" + output, "Bad application defined in config file."},
      {"action=backup\r\napplication=firefox\r\nprofile=nobody\r\n" + output, "Cannot find profile with this name."},
      {"action=backup\r\napplication=firefox\r\nprofile=default\r\noutput=backup.kst\r\n",
       "Cannot create directory for output file."},
      {"action=backup\r\napplication=firefox\r\nprofile=default\r\noutput=" + root_ + "a\\b\\x.kst\r\n",
       "Cannot create directory for output file."},
  };
  for (const Case& c : cases) {
    // The log is read before each run, so only the line that run added is compared.
    const std::string before = Log();
    EXPECT_EQ(Init(c.lines), c.message == nullptr) << c.lines;
    // Each failed run appends its one line; nothing is ever truncated.
    EXPECT_EQ(Log(), before + (c.message ? std::string(c.message) + "\r\n" : "")) << c.lines;
  }
}

// Of the two matching profiles, the later one, "Default User", is chosen. The placeholders in the
// output name are filled from the application's display name, the profile name and the current
// year, and the missing new folder is created.
TEST_F(BatchFile, TheLastMatchingApplicationAndProfileAndTheOutputFolderOneLevelDeep) {
  ASSERT_TRUE(Init("action=backup\r\napplication=fire\r\nprofile=default\r\noutput=" + root_ +
                   "new\\<application>-<profile>-<year>.kst\r\npassword=  Pass Word  \r\n"));
  ASSERT_NE(BatchApplication(), nullptr);
  EXPECT_EQ(BatchApplication()->GetShortName(), "firefox");
  EXPECT_EQ(state_.AppType, 2);
  ASSERT_NE(BatchProfile(), nullptr);
  EXPECT_EQ(BatchProfile()->GetName(), "Default User");
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  EXPECT_EQ(BatchOutputFile(), test::P(root_ + "new\\Firefox-Default User-" + std::to_string(now.wYear) + ".kst"));
  EXPECT_TRUE(DirectoryExists(test::P(root_ + "new")));
  // The relative profile path is joined to the folder of profiles.ini, its forward slash becomes a
  // backslash, and a trailing backslash is added.
  EXPECT_EQ(GetBatchProfileFolder(), test::P(test::AppData() + "\\Mozilla\\Firefox\\Profiles\\b.user\\"));

  TWizardState wizard;
  wizard.Password = "old";
  // PrepareBatchBackup copies the stored results into the wizard state and replaces the old
  // password with the one from the file, stripped of surrounding spaces. Nothing is written to the
  // log.
  PrepareBatchBackup(wizard);
  EXPECT_EQ(wizard.Operation, TOperation::Backup);
  EXPECT_EQ(wizard.BackupFile, BatchOutputFile());
  EXPECT_EQ(wizard.ProfileDir, GetBatchProfileFolder());
  EXPECT_EQ(wizard.Password, "Pass Word");
  EXPECT_TRUE(Log().empty());

  // A second successful Init replaces the earlier results. An absolute profile path is used as
  // written, with a trailing backslash added.
  ASSERT_TRUE(Init("action=backup\r\napplication=bird\r\nprofile=mail\r\noutput=" + root_ + "t.kst\r\n"));
  EXPECT_EQ(BatchApplication()->GetShortName(), "thunderbird");
  EXPECT_EQ(GetBatchProfileFolder(), "D:\\Mail Profile\\");
}

// The file system folds the case of every letter, not of A to Z alone, and so does profile=:
// "черновик" finds "Черновик" as "default" finds "Default User".
TEST_F(BatchFile, TheProfileIsFoundInAnyCaseOfItsLetters) {
  folders_.File(
      test::AppData() + "\\Mozilla\\Firefox\\profiles.ini",
      "[Profile0]\r\nName=\xD0\xA7\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA\r\nIsRelative=1\r\n"
      "Path=Profiles/c.draft\r\n[Profile1]\r\nName=\xC3\xA9t\xC3\xA9\r\nIsRelative=1\r\nPath=Profiles/e.summer\r\n");
  // The manager is built again so that it reads the profiles.ini just rewritten.
  manager_ = std::make_unique<TMozManager>();
  struct Case {
    std::string profileLine;  // as saved: UTF-8 with its byte-order mark, or the code page
    const char* folder;       // null: none found
  } cases[] = {
      {"\xEF\xBB\xBFprofile=\xD1\x87\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA", "c.draft"},
      {"\xEF\xBB\xBFprofile=\xD0\xA7\xD0\x95\xD0\xA0\xD0\x9D", "c.draft"},
      {"\xEF\xBB\xBFprofile=\xC3\x89T\xC3\x89", "e.summer"},
      {"profile=" + tbase::WideToAnsi(L"\u00C9t\u00E9"), "e.summer"},
      {"\xEF\xBB\xBFprofile=\xD1\x87\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA\xD0\xB8", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profileLine);
    // The byte-order mark is taken off the profile line and written at the very start of the file,
    // so each file is read either as UTF-8 or in the code page.
    const std::string bom = c.profileLine.starts_with("\xEF\xBB\xBF") ? "\xEF\xBB\xBF" : "";
    const std::string ini = root_ + "cased" + std::to_string(++count_) + ".ini";
    test::WriteFileText(ini, bom + "[General]\r\naction=backup\r\napplication=fire\r\n" +
                                 c.profileLine.substr(bom.size()) + "\r\noutput=" + root_ + "x.kst\r\n");
    state_ = TWizardState();
    EXPECT_EQ(InitBatchMode(*manager_, state_, test::P(ini)), c.folder != nullptr);
    // When no profile matches, Init fails and BatchProfile is null, so there is no folder to
    // compare.
    if (c.folder == nullptr) {
      EXPECT_EQ(BatchProfile(), nullptr);
      continue;
    }
    EXPECT_EQ(GetBatchProfileFolder(),
              test::P(test::AppData() + "\\Mozilla\\Firefox\\Profiles\\" + std::string(c.folder) + "\\"));
  }
}

// When no successful Init has set the batch state, PrepareBatchBackup throws and leaves the
// wizard's Operation at None.
TEST_F(BatchFile, BeforeItsChecksNothingCanBeBackedUp) {
  ResetBatchMode();
  TWizardState wizard;
  EXPECT_THROW(PrepareBatchBackup(wizard), fw::Exception);
  EXPECT_EQ(wizard.Operation, TOperation::None);
}

// The user's profile sits under the full UTF-8 folder, and a second profile of the same name sits
// under the folder the code page's form of the name leads to. The run must choose the first one.
TEST_F(BatchFile, AUserFolderTheCodePageCannotHoldIsUsedByItsWholeName) {
  test::TUserOutsideCodePage user;
  // Without a second folder built from the user name, there is nothing the wrong form of the path
  // could lead to.
  if (!user.Active()) GTEST_SKIP() << "this system does not make the user's folders from the user name";
  // The user's own profile, and another user's of the same name where the code page's form of
  // the folder leads.
  folders_.File(user.AppDataUtf8() + "\\Mozilla\\Firefox\\profiles.ini",
                "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/m.mine\r\n");
  folders_.Folder(user.AppDataUtf8() + "\\Mozilla\\Firefox\\Profiles\\m.mine");
  folders_.File(user.LookAlikeAppData() + "\\Mozilla\\Firefox\\profiles.ini",
                "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/a.default\r\n");
  manager_ = std::make_unique<TMozManager>();
  EXPECT_TRUE(Init("action=backup\r\napplication=fire\r\nprofile=default\r\noutput=" + root_ + "x.kst\r\n"));
  EXPECT_EQ(GetBatchProfileFolder(), test::P(user.AppDataUtf8() + "\\Mozilla\\Firefox\\Profiles\\m.mine\\"));

  // What goes wrong is written to the user's own log.
  EXPECT_FALSE(Init("action=backup\r\napplication=fire\r\nprofile=none\r\noutput=" + root_ + "x.kst\r\n"));
  // The log is opened by wide path because its folder's name need not fit the code page.
  std::ifstream in(std::filesystem::path(user.AppDataWide() + L"\\Kestrelle\\error.log"), std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log, "Cannot find profile with this name.\r\n");
}

// A relative INI name is taken from the program folder. Drive paths and server shares are kept as
// given.
TEST(BatchFilePath, RelativeToTheProgramFolderUnlessAbsolute) {
  EXPECT_EQ(BatchIniPath("batch.ini"), GetProgramFolder() + "batch.ini");
  EXPECT_EQ(BatchIniPath("jobs\\a.ini"), GetProgramFolder() + "jobs\\a.ini");
  EXPECT_EQ(BatchIniPath("C:\\jobs\\a.ini"), "C:\\jobs\\a.ini");
  EXPECT_EQ(BatchIniPath("\\\\server\\jobs\\a.ini"), "\\\\server\\jobs\\a.ini");
}

}  // namespace
}  // namespace kestrelle
