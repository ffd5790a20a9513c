#include "settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "errorlog.h"
#include "fixtures.h"
#include "handleowners.h"
#include "sysfiles.h"
#include "sysutils.h"

namespace kestrelle {
namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { Programs = {}; }
  TPath WriteIni(const std::string& general) {
    const std::string path = test::NewTempFolder(folders_) + "Backup.ini";
    folders_.File(path, "[General]\r\n" + general);
    return test::P(path);
  }
  TWizardState Read(const std::string& general) {
    TWizardState state;
    ReadSettingsFrom(state, WriteIni(general));
    return state;
  }
  test::TFolderFixture folders_;
};

TEST_F(Settings, DefaultsStandForEmptyAndMissingKeys) {
  TWizardState state = Read("fileformat=   \r\nmonitor=\r\n");
  EXPECT_EQ(state.FileNamePattern, kDefaultFileNamePattern);
  EXPECT_EQ(state.BackupDir, "");
  EXPECT_EQ(state.Monitor, 1);
  EXPECT_TRUE(state.AskForPassword);
  for (int type = 1; type <= 9; ++type) EXPECT_EQ(state.AppBackupDirs[type], "") << type;
  EXPECT_EQ(Read("fileformat= <profile>.kst \r\n").FileNamePattern, "<profile>.kst");
}

TEST_F(Settings, OnlyTheExactLowerCaseFalseStopsThePasswordQuestion) {
  struct Case {
    const char* value;
    bool ask;
  };
  const Case cases[] = {{"false", false}, {"  false  ", false}, {"False", true},
                        {"FALSE", true},  {"no", true},         {"", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Read(std::string("askForPassword=") + c.value + "\r\n").AskForPassword, c.ask) << c.value;
  }
}

TEST_F(Settings, MonitorMustBeAPositiveWholeNumber) {
  struct Case {
    const char* value;
    int32_t monitor;
  };
  const Case cases[] = {{"2", 2}, {" 3 ", 3}, {"0", 1}, {"-1", 1}, {"two", 1}, {"1.5", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Read(std::string("monitor=") + c.value + "\r\n").Monitor, c.monitor) << c.value;
  }
}

TEST_F(Settings, FolderKeysNeedAnExistingFolder) {
  const std::string existing = test::NewTempFolder(folders_);
  const std::string dir = existing.substr(0, existing.size() - 1);
  TWizardState state =
      Read("backupdir=" + dir + "\r\nfirefoxdir= " + dir + " \r\nthunderbirddir=" + dir +
           "\\missing\r\nsuitedir=" + dir + "\r\nsongbirddir=" + dir + "\r\nnetscapemessdir=" + dir + "\r\n");
  EXPECT_EQ(state.BackupDir.Utf8(), dir);
  EXPECT_EQ(state.AppBackupDirs[2].Utf8(), dir);
  EXPECT_EQ(state.AppBackupDirs[3], "");
  EXPECT_EQ(state.AppBackupDirs[1].Utf8(), dir);
  EXPECT_EQ(state.AppBackupDirs[9].Utf8(), dir);
  EXPECT_EQ(state.AppBackupDirs[7].Utf8(), dir);
  EXPECT_EQ(state.AppBackupDirs[6], "");
}

// The program folder's "Backup.ini" belongs to this test executable alone.
class ProgramSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = GetProgramFolder() + "Backup.ini";
    DeleteFileW(path_.Wide().c_str());
  }
  void TearDown() override { DeleteFileW(path_.Wide().c_str()); }
  void Write(const std::string& content) {
    tbase::FileHandle file(CreateFileW(path_.Wide().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  }
  TPath path_;
};

TEST_F(ProgramSettingsFile, AMissingFileIsCreatedEmptyAndTheDefaultsStand) {
  TWizardState state;
  state.Monitor = 5;
  ReadSettings(state);
  EXPECT_TRUE(FileExists(path_));
  EXPECT_EQ(ReadWholeFile(path_), "");
  EXPECT_EQ(state.Monitor, 1);
  EXPECT_EQ(state.FileNamePattern, kDefaultFileNamePattern);
  EXPECT_TRUE(state.AskForPassword);

  Write("[General]\r\nmonitor=2\r\n");
  ReadSettings(state);
  EXPECT_EQ(state.Monitor, 2);
}

TEST_F(ProgramSettingsFile, IntegersAreReadAfreshWithTheirDefault) {
  try {
    ReadSettingInteger("General", "compressionLevel", 9);
    FAIL() << "no exception";
  } catch (const fw::Exception& e) {
    EXPECT_EQ(e.Message(), L"Cannot find file Backup.ini with configuration.");
  }
  EXPECT_THROW(OpenSettingsFile(), fw::Exception);
  struct Case {
    const char* value;
    int32_t level;
  };
  const Case cases[] = {{"12", 12}, {" 4 ", 4}, {"abc", 9}, {"", 9}, {"-3", -3}};
  for (const auto& c : cases) {
    Write(std::string("[General]\r\ncompressionLevel=") + c.value + "\r\n");
    EXPECT_EQ(ReadSettingInteger("General", "compressionLevel", 9), c.level) << c.value;
  }
  auto ini = OpenSettingsFile();
  ASSERT_NE(ini, nullptr);
  CloseSettingsFile(ini);
  EXPECT_EQ(ini, nullptr);
}

TEST(ProgramFolder, EndsWithABackslashAndHoldsTheProgram) {
  const TPath folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::wstring(path).rfind(folder.Wide(), 0), 0u);
  // The test runs without parameters: the wizard, not the batch mode.
  EXPECT_FALSE(IsCommandLineMode());
}

// Run a second time by ctest with one parameter, as the batch mode is started.
TEST(CommandLineMode, OneParameterMeansTheBatchMode) {
  char expected[8] = {};
  const bool batch = GetEnvironmentVariableA("KESTRELLE_EXPECT_BATCH", expected, sizeof(expected)) > 0;
  EXPECT_EQ(IsCommandLineMode(), batch) << GetCommandLineA();
}

// The date tokens as they read at one moment of the local clock.
std::string DateTokens(const SYSTEMTIME& at) {
  char day[80] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + (at.wDayOfWeek + 6) % 7, day, sizeof(day));
  return std::to_string(at.wYear) + "-" + TwoDigits(at.wMonth) + "-" + TwoDigits(at.wDay) + " " + day;
}

TEST(FileNamePattern, TakesTheWizardsChoicesAndTodaysDate) {
  Programs = {};
  Programs[2].Version = "3.6 (en-US)";
  TWizardState state;
  state.AppType = kAppFirefox;
  state.Operation = TOperation::Backup;
  state.ListBox2.Items = {"default", "work/home"};
  EXPECT_EQ(ExpandFileNamePattern(state, "<application> <version> <profile>.kst").Utf8(),
            "Firefox 3.6 (en-US) <profile>.kst");

  state.ListBox2.ItemIndex = 1;
  EXPECT_EQ(ExpandFileNamePattern(state, "<profile>.kst").Utf8(), "work-home.kst");
  state.ListBox2.ItemIndex = -1;
  state.Operation = TOperation::Restore;
  EXPECT_EQ(ExpandFileNamePattern(state, "<profile>.kst").Utf8(), ".kst");
  state.AppType = 0;
  EXPECT_EQ(ExpandFileNamePattern(state, "[<application><version>]").Utf8(), "[]");

  // The batch mode selects nothing in the list; its profile's name takes the token's place.
  state.Operation = TOperation::None;
  state.AppType = kAppThunderbird;
  EXPECT_EQ(ExpandFileNamePattern(state, "C:\\Backups\\<application>-<profile>.kst", "..\\..\\evil:x").Utf8(),
            "C:\\Backups\\Thunderbird-..-..-evil-x.kst");

  // The tokens' values come from one reading of the local clock (the pattern tests fix the clock).
  // A run across midnight sees the date before or after it, never a mixture.
  SYSTEMTIME before = {}, after = {};
  GetLocalTime(&before);
  const std::string dated = ExpandFileNamePattern(state, "<year>-<month>-<day> <dayOfWeek>").Utf8();
  GetLocalTime(&after);
  EXPECT_TRUE(dated == DateTokens(before) || dated == DateTokens(after))
      << dated << " is neither " << DateTokens(before) << " nor " << DateTokens(after);
}

TEST(ErrorLog, AppendsOneLinePerMessage) {
  const std::string folder = test::AppData() + "\\Kestrelle";
  const bool existed = DirectoryExists(test::P(folder));
  const TPath path = ErrorLogPath();
  const std::string before = FileExists(path) ? ReadWholeFile(path) : "";
  WriteErrorLog("first");
  WriteErrorLog("I cannot read file backup.ini");
  // A line the code page holds is written in it, as the log has always been read; one that names
  // what it cannot hold keeps its characters in UTF-8 instead of becoming "?".
  WriteErrorLog("Cannot read C:\\caf\xC3\xA9");
  WriteErrorLog("Cannot read C:\\\xD0\x9F\xD1\x83\xD1\x81\xD1\x82\xD0\xBE\xD0\xB9");
  EXPECT_EQ(ReadWholeFile(path), before +
                                     "first\r\nI cannot read file backup.ini\r\nCannot read C:\\caf\xE9\r\n"
                                     "Cannot read C:\\\xD0\x9F\xD1\x83\xD1\x81\xD1\x82\xD0\xBE\xD0\xB9\r\n");
  if (existed) {
    tbase::FileHandle file(CreateFileW(path.Wide().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), before.data(), static_cast<DWORD>(before.size()), &written, nullptr);
  } else {
    test::RemoveTree(folder);
  }
}

// The log is read by someone who was not at the window: the warnings' and the report's closing
// sentences, which speak to the one at the window, stay out of it.
TEST(ErrorLog, GetsTheReasonWithoutTheWindowsClosingSentences) {
  struct Case {
    const char* message;
    const char* logged;
  };
  const Case cases[] = {
      {"The selected user profile is corrupted. The program will exit.", "The selected user profile is corrupted."},
      {"The backup file is corrupted.  The program will exit.", "The backup file is corrupted."},
      {"The backup is incomplete, items left out: 2. You can read the report below:",
       "The backup is incomplete, items left out: 2."},
      {"Some parts of the backup were not restored. You can read the report below: ",
       "Some parts of the backup were not restored."},
      // Only at the end: a reason that quotes such a sentence keeps it.
      {"Cannot add the file \"The program will exit.\": access denied.",
       "Cannot add the file \"The program will exit.\": access denied."},
      {"Bad action defined in config file.", "Bad action defined in config file."},
      // Nothing else to tell: the sentence is all there is.
      {"The program will exit.", "The program will exit."},
  };
  const test::TErrorLogScope log;
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(ReasonAlone(c.message), c.logged) << c.message;
    WriteErrorLog(c.message);
    expected += std::string(c.logged) + "\r\n";
  }
  EXPECT_EQ(log.Text(), expected);
}

}  // namespace
}  // namespace kestrelle
