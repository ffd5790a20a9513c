#include "indexfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "archivefixtures.h"
#include "codepage.h"
#include "fixtures.h"
#include "handleowners.h"
#include "recordingui.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "zipfactory.h"

namespace kestrelle {
namespace {

using test::ReadFileText;
using test::WriteFileText;

const std::string kSep = "****////\\\\\\\\****";

class IndexFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::NewTempFolder(folders_);
    state_.ProfileDir = folders_.Folder(root_ + "profile") + "\\";
    state_.BackupFile = root_ + "backup.kst";
    state_.AppType = 3;
    state_.Operation = TOperation::Backup;
    DeleteFileA(IndexCopyPath().c_str());
  }
  void TearDown() override { DeleteFileA(IndexCopyPath().c_str()); }
  std::string Index(const std::string& componentLine, const std::string& rest) {
    return "Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\n" + componentLine + "\r\n" + kSep + "\r\n" + rest;
  }

  test::TProgramSettings settings_{"[General]\r\n"};
  test::TFolderFixture folders_;
  test::TRecordingUi ui_;
  TWizardState state_;
  std::string root_;
};

TEST_F(IndexFile, IsWrittenOutsideTheProfileAndEntersTheArchiveLastAtItsRoot) {
  folders_.File(state_.ProfileDir + "prefs.js", "p");
  // The user's own file of that name stays as it is, and a read-only profile can be backed up.
  folders_.File(state_.ProfileDir + "indexfile.txt", "the user's notes");
  state_.CheckBoxes[1].Checked = true;
  state_.CheckBoxes[2].Checked = true;
  state_.ExternalDirs = {"D:\\Post\\acct"};
  TBackupTask task(state_.ProfileDir);
  task.AddFile("prefs.js");
  const std::string folder = WriteIndexFile(ui_, state_, task, {TUnknowItem("gm_data", true)});
  const std::string expected =
      Index("YYNNNNNNNNNNNN", "D:\\Post\\acct\r\n" + kSep + "\r\ndir\r\ngm_data\r\n" + kSep + "\r\n");
  EXPECT_EQ(folder.rfind(IndexCopyFolder(), 0), 0u) << folder;
  EXPECT_EQ(ReadFileText(folder + "indexfile.txt"), expected);
  EXPECT_EQ(ReadFileText(state_.ProfileDir + "indexfile.txt"), "the user's notes");
  EXPECT_EQ(task.GetFiles(), (std::vector<std::string>{"prefs.js"}));
  ASSERT_EQ(task.GetExternalFiles().size(), 1u);
  EXPECT_EQ(task.GetExternalFiles()[0].GetFileName(), "indexfile.txt");
  EXPECT_EQ(task.GetTotalSize(), static_cast<int64_t>(1 + expected.size()));

  ASSERT_TRUE(TZipFactory(ui_, state_, state_.BackupFile, state_.ProfileDir, "").AddTask(task));
  EXPECT_EQ(test::EntryNames(state_.BackupFile), (std::vector<std::string>{"prefs.js", "indexfile.txt"}));
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "indexfile.txt"), expected);
  RemoveIndexFolder(folder);
  EXPECT_FALSE(test::PathExists(folder));
}

TEST_F(IndexFile, TwoBackupsAtOnceWriteTheirIndexesApart) {
  TBackupTask first(state_.ProfileDir), second(state_.ProfileDir);
  const std::string a = WriteIndexFile(ui_, state_, first, {});
  const std::string b = WriteIndexFile(ui_, state_, second, {TUnknowItem("x", false)});
  EXPECT_NE(a, b);
  EXPECT_NE(ReadFileText(a + "indexfile.txt"), ReadFileText(b + "indexfile.txt"));
  RemoveIndexFolder(a);
  RemoveIndexFolder(b);
}

TEST_F(IndexFile, AnIndexThatCannotBeWrittenEndsTheProgramAndLeavesTheOldArchive) {
  WriteFileText(state_.BackupFile, "an earlier backup");
  // A temporary folder whose parent is missing: no index folder can be made below it.
  char tmp[MAX_PATH] = {};
  GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
  const std::string missing = root_ + "missing\\deeper";
  SetEnvironmentVariableA("TMP", missing.c_str());
  ASSERT_EQ(IndexCopyFolder().rfind(missing, 0), 0u) << IndexCopyFolder();
  TBackupTask task(state_.ProfileDir);
  EXPECT_THROW(WriteIndexFile(ui_, state_, task, {}), TProgramHalted);
  EXPECT_EQ(ui_.Warnings,
            std::vector<std::string>{"Warning: The program can not write in the backup file. Either the disk is full "
                                     "or you do not have write permissions. The program will exit."});
  EXPECT_EQ(ui_.HaltedWith, 1);
  EXPECT_TRUE(state_.SkipExitQuestion);
  EXPECT_TRUE(task.GetFiles().empty());
  EXPECT_TRUE(task.GetExternalFiles().empty());
  EXPECT_EQ(ReadFileText(state_.BackupFile), "an earlier backup");
  SetEnvironmentVariableA("TMP", tmp[0] != 0 ? tmp : nullptr);
}

TEST_F(IndexFile, ATemporaryFolderTheCodePageCannotHoldIsRefusedByName) {
  const std::wstring temp = tbase::AnsiToWide(root_) + test::kOutsideCodePage + L"\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  const test::TEnvironmentScope tmp(L"TMP", temp);
  TBackupTask task(state_.ProfileDir);
  try {
    WriteIndexFile(ui_, state_, task, {});
    ADD_FAILURE() << "the index went to the look-alike folder or below the current one";
  } catch (const fw::Exception& error) {
    EXPECT_NE(error.Message().find(tbase::AnsiToWide(tbase::WideToAnsi(temp))), std::wstring::npos);
  }
  EXPECT_TRUE(task.GetExternalFiles().empty());
}

TEST_F(IndexFile, FormatsAreDetectedAndOtherFilesRefused) {
  const std::string legacy = root_ + "old.txt";
  WriteFileText(legacy, "  Kestrelle  \r\nRevize: 3\r\nVerze: 1.5\r\n" + kSep + "\r\n");
  const std::string zip = root_ + "new.kst";
  test::MakeZip(zip, {{"indexfile.txt", Index("Y", kSep + "\r\n" + kSep + "\r\n")}, {"prefs.js", "p"}});
  const std::string plainZip = root_ + "plain.zip";
  test::MakeZip(plainZip, {{"prefs.js", "p"}, {"sub/indexfile.txt", "x"}});
  const std::string badNumber = root_ + "bad.txt";
  WriteFileText(badNumber, "Kestrelle\r\nRevize: three\r\n");
  struct Case {
    std::string file;
    uint8_t appType;
    bool accepted;
    uint8_t format;  // 9: unchanged
  };
  const Case cases[] = {{legacy, 3, true, 1},    {legacy, 2, false, 9},    {zip, 3, true, 2},
                        {plainZip, 3, false, 9}, {badNumber, 3, false, 9}, {root_ + "missing.kst", 3, false, 9},
                        {root_, 3, false, 9}};
  for (const auto& c : cases) {
    state_.AppType = c.appType;
    state_.BackupFormat = 9;
    EXPECT_EQ(DetectBackupFormat(ui_, state_, c.file), c.accepted) << c.file;
    EXPECT_EQ(state_.BackupFormat, c.format) << c.file;
  }
  EXPECT_TRUE(ui_.Warnings.empty());
  EXPECT_TRUE(ui_.ZipErrors.empty());
}

TEST_F(IndexFile, AnIndexCopyLeftFromAnotherArchiveDoesNotCount) {
  CreateDirectoryA(IndexCopyFolder().c_str(), nullptr);
  WriteFileText(IndexCopyPath(), Index("YYYYYYYYYYYYYY", ""));
  test::MakeZip(state_.BackupFile, {{"prefs.js", "p"}});
  EXPECT_FALSE(DetectBackupFormat(ui_, state_, state_.BackupFile));
  EXPECT_FALSE(test::PathExists(IndexCopyPath()));
}

TEST_F(IndexFile, AnEncryptedArchiveAsksForItsPasswordAndKeepsIt) {
  test::MakeZip(state_.BackupFile, {{"indexfile.txt", Index("NY", kSep + "\r\n" + kSep + "\r\n")}}, ZIP_EM_AES_256,
                "pw");
  ui_.Passwords = {"pw"};
  state_.Operation = TOperation::Restore;
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, 2);
  EXPECT_EQ(state_.Password, "pw");
  EXPECT_EQ(ui_.PasswordRequests, 1);
  EXPECT_FALSE(state_.CheckBoxes[1].Checked);
  EXPECT_TRUE(state_.CheckBoxes[2].Checked);
}

TEST_F(IndexFile, ARestoreReadsTheArchivesIndexIntoTheBoxesAndLists) {
  TWizardState backup = state_;
  for (int box : {1, 2, 4, 14}) backup.CheckBoxes[static_cast<size_t>(box)].Checked = true;
  backup.ExternalDirs = {"D:\\Post\\acct1", "E:\\acct2"};
  TBackupTask task(backup.ProfileDir);
  WriteIndexFile(ui_, backup, task, {TUnknowItem("data", true), TUnknowItem("notes.txt", false)});
  ASSERT_TRUE(TZipFactory(ui_, backup, backup.BackupFile, backup.ProfileDir, "secret").AddTask(task));

  state_.Operation = TOperation::Restore;
  state_.Password = "secret";
  state_.UnknownItems = {TUnknowItem("stale", false)};
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, 2);
  EXPECT_EQ(state_.ExternalDirs, backup.ExternalDirs);
  EXPECT_EQ(state_.UnknownItems,
            (std::vector<TUnknowItem>{TUnknowItem("data", true), TUnknowItem("notes.txt", false)}));
  for (int box : kIndexComponentBoxes) {
    const bool chosen = box == 1 || box == 2 || box == 4 || box == 14;
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Checked, chosen) << box;
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Enabled, chosen) << box;
  }
  EXPECT_EQ(ui_.PasswordRequests, 0);
  EXPECT_TRUE(test::PathExists(IndexCopyPath()));
}

TEST_F(IndexFile, AnOlderTextBackupIsItsOwnIndex) {
  WriteFileText(state_.BackupFile, "Kestrelle\r\nRevize: 3\r\nVerze: 1.0\r\n" + kSep + "\r\nYNY\r\n" + kSep +
                                       "\r\n[Nastaveni]\r\n" + kSep + "\r\nuser_pref(\"a\", 1);\r\n");
  state_.Operation = TOperation::Restore;
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, 1);
  EXPECT_TRUE(state_.CheckBoxes[1].Checked);
  EXPECT_FALSE(state_.CheckBoxes[2].Enabled);
  EXPECT_TRUE(state_.CheckBoxes[3].Checked);
  EXPECT_FALSE(state_.CheckBoxes[15].Checked);
  EXPECT_EQ(state_.ExternalDirs, std::vector<std::string>{"[Nastaveni]"});
}

TEST_F(IndexFile, AnArchiveThatNoLongerHoldsAnIndexEndsTheRestore) {
  test::MakeZip(state_.BackupFile, {{"prefs.js", "p"}});
  state_.BackupFormat = 2;
  EXPECT_THROW(ReadIndexFile(ui_, state_), TProgramHalted);
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{
                              "Warning: A critical error occurred while accessing the file. The program will exit."});
  EXPECT_EQ(ui_.HaltedWith, 1);
}

TEST_F(IndexFile, DiscardingClosesAndDeletes) {
  const std::string path = root_ + "half.txt";
  tbase::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  DiscardBackupFile(file, path);
  EXPECT_FALSE(file);
  EXPECT_FALSE(test::PathExists(path));
  DiscardBackupFile(file, path);
}

}  // namespace
}  // namespace kestrelle
