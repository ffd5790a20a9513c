/*
 * Exercises the index file through real folders and archives: writing it into a per-run folder
 * under the index-copy folder and adding it to a backup task, telling a legacy text backup from a
 * zip backup and giving the cause when a file is refused, and reading an archive's index back into
 * a wizard state for a restore. The IndexFile fixture gives each test a fresh temporary root, a
 * profile folder and a backup path for Thunderbird, plus a recording UI that collects warnings,
 * password requests and halts. Many tests end by checking with RunFoldersOfThisProcess that a
 * restore removed the per-run folder it made for its copy of the index. Concurrent reads are
 * checked inside one process, through a UI whose message pump starts a second read, and across two
 * child processes started from this same test binary.
 */
#include "indexfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "ansistr.h"
#include "apptypes.h"
#include "archivefixtures.h"
#include "codepage.h"
#include "fixtures.h"
#include "handleowners.h"
#include "l10n.h"
#include "legacy.h"
#include "recordingui.h"
#include "sysfiles.h"
#include "sysutils.h"
#include "tempfiles.h"
#include "zipfactory.h"

namespace kestrelle {
namespace {

using test::ReadFileText;
using test::WriteFileText;

// The line written between the sections of an index; Index below and the inline indexes place it
// after the head, after the component line, after the folder list and after the entries.
const std::string kSep = "****////\\\\\\\\****";

// The folders that this process's restores made for their index copies and left behind.
std::vector<std::string> RunFoldersOfThisProcess() {
  std::vector<std::string> left;
  // The process id in the prefix keeps folders left by other processes out of the list, such as
  // the child processes that TwoProgramsRestoringAtOnceEachReadTheirOwnIndex starts.
  const std::string prefix = "restore-" + std::to_string(GetCurrentProcessId()) + "-";
  WIN32_FIND_DATAA data = {};
  HANDLE find = FindFirstFileA((IndexCopyFolder().Utf8() + "*").c_str(), &data);
  // No index-copy folder at all means nothing was left behind, so the empty list is returned.
  if (find == INVALID_HANDLE_VALUE) return left;
  do {
    // An rfind at position 0 only looks at the start of the name, so this is a starts-with test.
    if (std::string(data.cFileName).rfind(prefix, 0) == 0) left.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return left;
}

// Each test gets its own root folder, profile and backup path, so archives and index copies of
// different tests never meet.
class IndexFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // root_ ends with a separator: file names are appended to it directly throughout the tests.
    root_ = test::NewTempFolder(folders_);
    // The profile path is given with a trailing backslash because the tests append file names such
    // as "prefs.js" to it directly.
    state_ = test::BackupState(folders_.Folder(root_ + "profile") + "\\", root_ + "backup.kst", kAppThunderbird);
  }
  // Builds an index with revision 3, which the parser reads as Thunderbird, the given component
  // line and then rest, which must supply the external folders, the separators and the entry lines
  // itself.
  std::string Index(const std::string& componentLine, const std::string& rest) {
    return "Kestrelle\r\nRevize: 3\r\nVerze: \r\n" + kSep + "\r\n" + componentLine + "\r\n" + kSep + "\r\n" + rest;
  }

  // Members are built in declaration order and destroyed in reverse, so these settings exist
  // before the folders and UI and outlive them.
  test::TProgramSettings settings_{"[General]\r\n"};
  test::TFolderFixture folders_;
  test::TRecordingUi ui_;
  TWizardState state_;
  std::string root_;
};

TEST_F(IndexFile, IsWrittenOutsideTheProfileAndEntersTheArchiveLastAtItsRoot) {
  folders_.File(state_.ProfileDir.Utf8() + "prefs.js", "p");
  // The user's own file of that name stays as it is, and a read-only profile can be backed up.
  folders_.File(state_.ProfileDir.Utf8() + "indexfile.txt", "the user's notes");
  state_.CheckBoxes[kBoxGeneral].Checked = true;
  state_.CheckBoxes[kBoxMail].Checked = true;
  state_.ExternalDirs = test::Ps({"D:\\Post\\acct"});
  TBackupTask task(state_.ProfileDir.Utf8());
  task.AddFile("prefs.js");
  // Returns the per-run folder that now holds indexfile.txt; the file is also added to the task as
  // an external file, not as a profile file.
  const std::string folder = WriteIndexFile(ui_, state_, task, {TUnknowItem("gm_data", true)}).Utf8();
  const std::string expected =
      Index("YYNNNNNNNNNNNN", "D:\\Post\\acct\r\n" + kSep + "\r\ndir\r\ngm_data\r\n" + kSep + "\r\n");
  // The folder lies under the index-copy folder, outside the profile, so a read-only profile or
  // the user's own indexfile.txt is never touched.
  EXPECT_EQ(folder.rfind(IndexCopyFolder().Utf8(), 0), 0u) << folder;
  EXPECT_EQ(ReadFileText(folder + "indexfile.txt"), expected);
  EXPECT_EQ(ReadFileText(state_.ProfileDir.Utf8() + "indexfile.txt"), "the user's notes");
  // The profile file list stays as the test built it; the index is not added to it.
  EXPECT_EQ(task.GetFiles(), (std::vector<std::string>{"prefs.js"}));
  ASSERT_EQ(task.GetExternalFiles().size(), 1u);
  EXPECT_EQ(task.GetExternalFiles()[0].GetFileName(), "indexfile.txt");
  // The total counts the one byte of prefs.js plus every byte of the index text.
  EXPECT_EQ(task.GetTotalSize(), static_cast<int64_t>(1 + expected.size()));

  // Building the archive shows that the external index is stored at the root under its bare name
  // and after the profile files.
  ASSERT_TRUE(TZipFactory(ui_, state_, test::P(state_.BackupFile), test::P(state_.ProfileDir), "").AddTask(task));
  EXPECT_EQ(test::EntryNames(state_.BackupFile), (std::vector<std::string>{"prefs.js", "indexfile.txt"}));
  EXPECT_EQ(test::EntryContent(state_.BackupFile, "indexfile.txt"), expected);
  // The caller removes the per-run folder once the archive is built.
  RemoveIndexFolder(test::P(folder));
  EXPECT_FALSE(test::PathExists(folder));
}

TEST_F(IndexFile, TwoBackupsAtOnceWriteTheirIndexesApart) {
  TBackupTask first(state_.ProfileDir.Utf8()), second(state_.ProfileDir.Utf8());
  // Two tasks over the same profile each get their own folder, so neither overwrites the other's
  // index; the second's entry makes the two texts differ.
  const std::string a = WriteIndexFile(ui_, state_, first, {}).Utf8();
  const std::string b = WriteIndexFile(ui_, state_, second, {TUnknowItem("x", false)}).Utf8();
  EXPECT_NE(a, b);
  EXPECT_NE(ReadFileText(a + "indexfile.txt"), ReadFileText(b + "indexfile.txt"));
  RemoveIndexFolder(test::P(a));
  RemoveIndexFolder(test::P(b));
}

TEST_F(IndexFile, AnIndexThatCannotBeWrittenEndsTheProgramAndLeavesTheOldArchive) {
  WriteFileText(state_.BackupFile, "an earlier backup");
  // A temporary folder whose parent is missing: no index folder can be made below it.
  char tmp[MAX_PATH] = {};
  // Keeps the current TMP so it can be put back at the end of the test; if TMP is unset the buffer
  // stays all zeros.
  GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
  const std::string missing = root_ + "missing\\deeper";
  // The index-copy folder is derived from TMP, as the assertion below confirms, so pointing TMP
  // below a missing parent makes the per-run folder impossible to create.
  SetEnvironmentVariableA("TMP", missing.c_str());
  ASSERT_EQ(IndexCopyFolder().Utf8().rfind(missing, 0), 0u) << IndexCopyFolder().Utf8();
  TBackupTask task(state_.ProfileDir.Utf8());
  // Failing to write the index shows the write warning and halts with code 1 by throwing
  // TProgramHalted.
  EXPECT_THROW(WriteIndexFile(ui_, state_, task, {}), TProgramHalted);
  EXPECT_EQ(ui_.Warnings,
            std::vector<std::string>{"Warning: The program can not write in the backup file. Either the disk is full "
                                     "or you do not have write permissions. The program will exit."});
  EXPECT_EQ(ui_.HaltedWith, 1);
  // After this halt the program does not ask whether to exit.
  EXPECT_TRUE(state_.SkipExitQuestion);
  // Nothing was added to the task, and the earlier archive at the backup path keeps its bytes.
  EXPECT_TRUE(task.GetFiles().empty());
  EXPECT_TRUE(task.GetExternalFiles().empty());
  EXPECT_EQ(ReadFileText(state_.BackupFile), "an earlier backup");
  // Passing nullptr removes TMP again when it was unset before the test.
  SetEnvironmentVariableA("TMP", tmp[0] != 0 ? tmp : nullptr);
}

TEST_F(IndexFile, ATemporaryFolderTheCodePageCannotHoldTakesTheIndexByItsWholeName) {
  // A folder whose name the ANSI code page cannot hold, made with the wide API so the name is kept
  // whole.
  const std::wstring temp = tbase::Utf8ToWide(root_) + test::kOutsideCodePage + L"\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  const test::TEnvironmentScope tmp(L"TMP", temp);
  TBackupTask task(state_.ProfileDir.Utf8());
  const std::string folder = WriteIndexFile(ui_, state_, task, {}).Utf8();
  // The index folder starts with the UTF-8 form of the wide path, so it was made by its whole name
  // rather than a code-page form of it.
  EXPECT_EQ(folder.rfind(tbase::WideToUtf8(temp), 0), 0u) << folder;
  EXPECT_TRUE(test::PathExists(folder + "indexfile.txt"));
  ASSERT_EQ(task.GetExternalFiles().size(), 1u);
  RemoveIndexFolder(test::P(folder));
  EXPECT_FALSE(test::PathExists(folder));
}

TEST_F(IndexFile, FormatsAreDetectedAndOtherFilesRefused) {
  const std::string legacy = root_ + "old.txt";
  // A legacy text backup: spaces around the first line are tolerated, and revision 3 must match
  // the selected application.
  WriteFileText(legacy, "  Kestrelle  \r\nRevize: 3\r\nVerze: 1.5\r\n" + kSep + "\r\n");
  const std::string zip = root_ + "new.kst";
  // A zip backup is known by an indexfile.txt entry at the archive root.
  test::MakeZip(zip, {{"indexfile.txt", Index("Y", kSep + "\r\n" + kSep + "\r\n")}, {"prefs.js", "p"}});
  const std::string plainZip = root_ + "plain.zip";
  // An indexfile.txt inside a subfolder does not make the zip a backup.
  test::MakeZip(plainZip, {{"prefs.js", "p"}, {"sub/indexfile.txt", "x"}});
  const std::string badNumber = root_ + "bad.txt";
  // A revision that is not a number makes the text file no backup.
  WriteFileText(badNumber, "Kestrelle\r\nRevize: three\r\n");
  struct Case {
    std::string file;
    uint8_t appType;
    bool accepted;
    TBackupFormat format;
  };
  // Not a format: shows that a refused file leaves the field as it was.
  const auto unchanged = static_cast<TBackupFormat>(9);
  // The same legacy file is accepted for application 3 and refused for 2; a missing path and a
  // folder path are refused like any other non-backup.
  const Case cases[] = {{legacy, 3, true, TBackupFormat::LegacyText},
                        {legacy, 2, false, unchanged},
                        {zip, 3, true, TBackupFormat::Zip},
                        {plainZip, 3, false, unchanged},
                        {badNumber, 3, false, unchanged},
                        {root_ + "missing.kst", 3, false, unchanged},
                        {root_, 3, false, unchanged}};
  for (const auto& c : cases) {
    state_.AppType = c.appType;
    // Reset before each case, so a refusal that leaves the field alone is seen as the value 9.
    state_.BackupFormat = unchanged;
    EXPECT_EQ(DetectBackupFormat(ui_, state_, test::P(c.file)), c.accepted) << c.file;
    EXPECT_EQ(state_.BackupFormat, c.format) << c.file;
  }
  // Detection without the problem pointer and without a restore operation refuses silently: no
  // warning and no zip error.
  EXPECT_TRUE(ui_.Warnings.empty());
  EXPECT_TRUE(ui_.ZipErrors.empty());
}

TEST_F(IndexFile, AFileThatIsNoBackupToRestoreIsRefusedWithItsCause) {
  const std::string index = Index("Y", kSep + "\r\n" + kSep + "\r\n");
  std::string padding;
  // Twenty thousand lines of varying digits make both entries large, so a cut at half the file and
  // the changed byte below fall inside stored entry data.
  for (int i = 0; i < 20000; ++i) padding += std::to_string(i * 7919 % 10007) + "\r\n";
  const std::string whole = root_ + "whole.kst";
  test::MakeZip(whole, {{"indexfile.txt", index + padding}, {"prefs.js", padding}});
  const std::string bytes = ReadFileText(whole);
  // Cut off half-way, as by a full disk or an interrupted copy.
  const std::string cutOff = root_ + "cut.kst";
  WriteFileText(cutOff, bytes.substr(0, bytes.size() / 2));
  // One byte of the index's data changed.
  std::string changed = bytes;
  // 13 is the length of "indexfile.txt", so the flipped byte lies 300 bytes past the end of the
  // name's first appearance in the archive bytes; XOR with 0x55 always changes it.
  changed[changed.find("indexfile.txt") + 13 + 300] ^= 0x55;
  const std::string damaged = root_ + "damaged.kst";
  WriteFileText(damaged, changed);
  const std::string encrypted = root_ + "encrypted.kst";
  // An AES-256 archive whose password is "right".
  test::MakeZip(encrypted, {{"indexfile.txt", index}}, ZIP_EM_AES_256, "right");
  // Its verifier passes the wrong password of the fixture, whose authentication code fails.
  const std::string lucky = root_ + "lucky.kst";
  test::MakeAesZipWithSalt(lucky, {{"indexfile.txt", index}}, test::kLuckyRight, test::kLuckySalt, true);
  const std::string plainZip = root_ + "plain.zip";
  test::MakeZip(plainZip, {{"prefs.js", "p"}});
  const std::string text = root_ + "notes.txt";
  WriteFileText(text, "just some notes\r\n");

  struct Case {
    std::string file;
    std::deque<std::optional<std::string>> passwords;
    TBackupProblem problem;
    const char* key;  // of the warning; empty: LANG_BAD_FILE2
  };
  // Each queued answer serves one password request and std::nullopt stands for the user giving up;
  // three wrong answers end in WrongPassword, the lucky wrong ones in WrongPasswordOrDamaged.
  const Case cases[] = {
      {cutOff, {}, TBackupProblem::Damaged, "LANG_DAMAGED_FILE"},
      {damaged, {}, TBackupProblem::Damaged, "LANG_DAMAGED_FILE"},
      {encrypted, {std::nullopt}, TBackupProblem::NoPassword, "LANG_NO_PASSWORD"},
      {encrypted, {"a", "b", "c"}, TBackupProblem::WrongPassword, "LANG_WRONG_PASSWORD"},
      {lucky,
       {test::kLuckyWrong, test::kLuckyWrong, test::kLuckyWrong},
       TBackupProblem::WrongPasswordOrDamaged,
       "LANG_WRONG_PASSWORD_OR_DAMAGED"},
      {plainZip, {}, TBackupProblem::NotABackup, ""},
      {text, {}, TBackupProblem::NotABackup, ""},
  };
  state_.Operation = TOperation::Restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.key);
    // A fresh UI per case, so warnings, queued passwords and request counts never carry over.
    ui_ = {};
    ui_.Passwords = c.passwords;
    // A password accepted in an earlier case must not be tried on the next archive.
    state_.Password.clear();
    TBackupProblem problem = TBackupProblem::NotABackup;
    EXPECT_FALSE(DetectBackupFormat(ui_, state_, test::P(c.file), &problem));
    EXPECT_EQ(problem, c.problem);
    // Known causes format their message from section "Kestrelle14" with the quoted file name;
    // NotABackup falls back to the caller's key in section "TForm1".
    EXPECT_EQ(BackupProblemText(problem, test::P(c.file), "LANG_BAD_FILE2"),
              *c.key ? FormatFirst(L10n().GetText("Kestrelle14", c.key), "\"" + c.file + "\"")
                     : L10n().GetText("TForm1", "LANG_BAD_FILE2"));
    // The one warning of the caller tells it; no line of the engine about a copy of the index.
    EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{});
  }
  // Both wrong-password texts begin with the same words, so either one first tells the user that
  // the password was wrong.
  for (const char* key : {"LANG_WRONG_PASSWORD", "LANG_WRONG_PASSWORD_OR_DAMAGED"}) {
    EXPECT_EQ(FormatFirst(L10n().GetText("Kestrelle14", key), "x").rfind("Wrong password provided", 0), 0u) << key;
  }
}

// A wrong password that passes WinZip AES's two-byte check of the index: asked again, and when the
// user gives up, forgotten, so that choosing the archive again asks once more instead of calling
// a good backup damaged.
TEST_F(IndexFile, AWrongPasswordThatPassesTheCheckIsAskedAgainAndNotKept) {
  test::MakeAesZipWithSalt(state_.BackupFile, {{"indexfile.txt", Index("Y", kSep + "\r\n" + kSep + "\r\n")}},
                           test::kLuckyRight, test::kLuckySalt, true);
  state_.Operation = TOperation::Restore;
  // The first detection gets the lucky wrong password, then the user gives up.
  ui_.Passwords = {test::kLuckyWrong, std::nullopt};
  TBackupProblem problem = TBackupProblem::NotABackup;
  EXPECT_FALSE(DetectBackupFormat(ui_, state_, test::P(state_.BackupFile), &problem));
  // Giving up after a password that passed the check is reported as NoPassword, not as damage.
  EXPECT_EQ(problem, TBackupProblem::NoPassword);
  EXPECT_EQ(ui_.PasswordRequests, 2);
  // The wrong password is not kept in the state, so the next detection asks again.
  EXPECT_EQ(state_.Password, "");
  ui_.Passwords = {test::kLuckyWrong, test::kLuckyRight};
  EXPECT_TRUE(DetectBackupFormat(ui_, state_, test::P(state_.BackupFile), &problem));
  // The second detection asks twice more, wrong then right, for four requests in all, and keeps
  // the right password.
  EXPECT_EQ(ui_.PasswordRequests, 4);
  EXPECT_EQ(state_.Password, test::kLuckyRight);
  EXPECT_EQ(ui_.ZipErrors, std::vector<std::string>{});
  // Each failed and successful attempt removed its own copy folder.
  EXPECT_EQ(RunFoldersOfThisProcess(), std::vector<std::string>{});
}

TEST_F(IndexFile, AnIndexCopyLeftFromAnotherArchiveDoesNotCount) {
  // Where an older version kept its one copy for every run.
  CreateDirectoryA(IndexCopyFolder().Utf8().c_str(), nullptr);
  // A full index lying directly in the index-copy folder; a restore reads only the copy it made in
  // its own per-run folder, so this file must not make the archive without an index pass as a
  // backup.
  WriteFileText(IndexCopyFolder().Utf8() + "indexfile.txt", Index("YYYYYYYYYYYYYY", ""));
  test::MakeZip(state_.BackupFile, {{"prefs.js", "p"}});
  EXPECT_FALSE(DetectBackupFormat(ui_, state_, test::P(state_.BackupFile)));
  EXPECT_EQ(RunFoldersOfThisProcess(), std::vector<std::string>{});
  // Only the stale file is deleted; the shared index-copy folder stays.
  DeleteFileA((IndexCopyFolder().Utf8() + "indexfile.txt").c_str());
}

// Another wizard run that reads another archive's index whenever the first one lets the window
// process its messages, as a second copy of the program may at any moment.
class TInterleavedUi : public test::TRecordingUi {
 public:
  // Each pump of the message queue runs OnPump, the way a second wizard run could proceed in the
  // middle of the first one's work.
  void ProcessMessages() override {
    TRecordingUi::ProcessMessages();
    // inside_ keeps OnPump from starting again while it is still running.
    if (!OnPump || inside_) return;
    inside_ = true;
    OnPump();
    inside_ = false;
  }
  // Work to run on every pump; left empty, the UI only records.
  std::function<void()> OnPump;

 private:
  bool inside_ = false;
};

TEST_F(IndexFile, TwoRestoresAtOnceEachReadTheirOwnIndex) {
  const std::string first = root_ + "first.kst";
  const std::string second = root_ + "second.kst";
  test::MakeZip(first, {{"indexfile.txt", Index("YNNNNNNNNNNNNN", "D:\\First\r\n" + kSep + "\r\nfile\r\nfirst.txt\r\n" +
                                                                      kSep + "\r\n")}});
  test::MakeZip(second, {{"indexfile.txt", Index("NYNNNNNNNNNNNN", "D:\\Second\r\n" + kSep +
                                                                       "\r\nfile\r\nsecond.txt\r\n" + kSep + "\r\n")}});
  // The second run copies the fixture state, so both share the profile and application and differ
  // only in the archive they read.
  TWizardState other = state_;
  other.Operation = TOperation::Restore;
  other.BackupFile = test::P(second);
  test::TRecordingUi otherUi;
  int otherRuns = 0;
  TInterleavedUi ui;
  // Every pump of the first read runs a complete read of the second archive and checks that it
  // sees only the second archive's folders and entries.
  ui.OnPump = [&] {
    ReadIndexFile(otherUi, other);
    ++otherRuns;
    EXPECT_EQ(other.ExternalDirs, test::Ps({"D:\\Second"}));
    EXPECT_EQ(other.UnknownItems, std::vector<TUnknowItem>{TUnknowItem("second.txt", false)});
  };
  state_.Operation = TOperation::Restore;
  state_.BackupFile = test::P(first);
  ReadIndexFile(ui, state_);
  // More than one nested run shows that the first read pumped messages several times, so the reads
  // really overlapped.
  EXPECT_GT(otherRuns, 1);
  EXPECT_EQ(state_.ExternalDirs, test::Ps({"D:\\First"}));
  EXPECT_EQ(state_.UnknownItems, std::vector<TUnknowItem>{TUnknowItem("first.txt", false)});
  // The first index's component line "YN..." checks General and leaves Mail unchecked, untouched
  // by the nested reads.
  EXPECT_TRUE(state_.CheckBoxes[kBoxGeneral].Checked);
  EXPECT_FALSE(state_.CheckBoxes[kBoxMail].Checked);
  EXPECT_EQ(ui.Warnings, std::vector<std::string>{});
  EXPECT_EQ(otherUi.Warnings, std::vector<std::string>{});
  EXPECT_EQ(ui.HaltedWith, std::nullopt);
  // Every nested read and the outer read removed their own copy folders.
  EXPECT_EQ(RunFoldersOfThisProcess(), std::vector<std::string>{});
}

// Run by the test below as a process of its own: reads the index of the archive it is given
// again and again and checks that it is that archive's.
TEST(IndexFileOfOneProcess, ReadsItsOwnArchivesIndexEveryTime) {
  char archive[MAX_PATH] = {};
  char expected[MAX_PATH] = {};
  // The parent sets both variables before starting this process; run directly, the test has
  // nothing to read and is skipped.
  if (GetEnvironmentVariableA("KESTRELLE_INDEX_ARCHIVE", archive, MAX_PATH) == 0 ||
      GetEnvironmentVariableA("KESTRELLE_INDEX_FOLDER", expected, MAX_PATH) == 0) {
    GTEST_SKIP() << "started by IndexFile.TwoProgramsRestoringAtOnceEachReadTheirOwnIndex";
  }
  // Forty reads in a row make it likely that the two processes' reads overlap at least once.
  for (int run = 0; run < 40; ++run) {
    test::TRecordingUi ui;
    TWizardState state;
    state.Operation = TOperation::Restore;
    state.AppType = kAppThunderbird;
    state.BackupFile = test::P(archive);
    ReadIndexFile(ui, state);
    // ASSERT ends the run at the first wrong read; the failed test gives a nonzero exit code that
    // the parent checks.
    ASSERT_EQ(state.ExternalDirs, test::Ps({expected})) << run;
    ASSERT_EQ(ui.Warnings, std::vector<std::string>{}) << run;
  }
}

TEST_F(IndexFile, TwoProgramsRestoringAtOnceEachReadTheirOwnIndex) {
  char self[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::vector<tbase::KernelHandle> processes;
  // The variables are set just before each CreateProcessA; a null environment argument makes the
  // child inherit the current environment, so each child gets its own archive and folder.
  for (const char* name : {"first", "second"}) {
    const std::string archive = root_ + name + ".kst";
    test::MakeZip(archive,
                  {{"indexfile.txt", Index("Y", std::string("D:\\") + name + "\r\n" + kSep + "\r\n" + kSep + "\r\n")}});
    SetEnvironmentVariableA("KESTRELLE_INDEX_ARCHIVE", archive.c_str());
    SetEnvironmentVariableA("KESTRELLE_INDEX_FOLDER", (std::string("D:\\") + name).c_str());
    // The filter runs only the child test in the new process.
    std::string commandLine = std::string("\"") + self + "\" --gtest_filter=IndexFileOfOneProcess.*";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The thread handle is not needed; the process handle goes into a KernelHandle for waiting
    // below.
    CloseHandle(process.hThread);
    processes.emplace_back(process.hProcess);
  }
  // Unset, so later tests and processes do not see the children's values.
  SetEnvironmentVariableA("KESTRELLE_INDEX_ARCHIVE", nullptr);
  SetEnvironmentVariableA("KESTRELLE_INDEX_FOLDER", nullptr);
  for (const tbase::KernelHandle& process : processes) {
    // Waits up to 240000 ms per child; one that has not ended is terminated with code 99 and
    // counted as a failure.
    if (WaitForSingleObject(process.get(), 240000) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 99);
      ADD_FAILURE() << "a restore did not end";
      continue;
    }
    // STILL_ACTIVE stays as the code if GetExitCodeProcess fails, which then fails the check
    // against 0.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
  }
}

TEST_F(IndexFile, AnIndexOfMoreLinesThanAnyProfileNamesIsADamagedBackup) {
  state_.AppType = kAppThunderbird;
  std::string entries;
  // The eight lines of the head and the separators, and unknown entries up to the limit.
  for (size_t line = 8; line < kMaxIndexLines; line += 2) entries += "file\r\nx" + std::to_string(line) + "\r\n";
  const std::string atTheLimit = Index("Y", kSep + "\r\n" + entries + kSep + "\r\n");
  ASSERT_EQ(SplitLines(atTheLimit).size(), kMaxIndexLines);
  test::MakeZip(state_.BackupFile, {{"indexfile.txt", atTheLimit}});
  // An index of exactly kMaxIndexLines lines is accepted.
  EXPECT_TRUE(DetectBackupFormat(ui_, state_, test::P(state_.BackupFile)));
  // One line more makes it refused, with the format left as None and no warning.
  test::MakeZip(state_.BackupFile, {{"indexfile.txt", atTheLimit + "file\r\n"}});
  state_.BackupFormat = TBackupFormat::None;
  EXPECT_FALSE(DetectBackupFormat(ui_, state_, test::P(state_.BackupFile)));
  EXPECT_EQ(state_.BackupFormat, TBackupFormat::None);
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{});
  EXPECT_EQ(RunFoldersOfThisProcess(), std::vector<std::string>{});
}

TEST_F(IndexFile, UnknownEntriesThatAComponentOwnsAreNotOffered) {
  // Names that a component owns are dropped whatever their letter case or kind, as PREFS.JS and
  // bookmarkbackups given as a file show; gm_data and notes.txt remain.
  const std::string entries =
      "file\r\nprefs.js\r\nfile\r\nPREFS.JS\r\ndir\r\nchrome\r\nfile\r\nabook.mab\r\ndir\r\nMail\r\n"
      "dir\r\ngm_data\r\nfile\r\nnotes.txt\r\nfile\r\nbookmarkbackups\r\ndir\r\nCache\r\nfile\r\nkey3.db\r\n";
  test::MakeZip(state_.BackupFile, {{"indexfile.txt", Index("Y", kSep + "\r\n" + entries + kSep + "\r\n")}});
  state_.Operation = TOperation::Restore;
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.UnknownItems,
            (std::vector<TUnknowItem>{TUnknowItem("gm_data", true), TUnknowItem("notes.txt", false)}));
}

// An archive encrypted with AES-256 and the password "pw".
TEST_F(IndexFile, AnEncryptedArchiveAsksForItsPasswordAndKeepsIt) {
  test::MakeZip(state_.BackupFile, {{"indexfile.txt", Index("NY", kSep + "\r\n" + kSep + "\r\n")}}, ZIP_EM_AES_256,
                "pw");
  ui_.Passwords = {"pw"};
  state_.Operation = TOperation::Restore;
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, TBackupFormat::Zip);
  EXPECT_EQ(state_.Password, "pw");
  // The password is asked once and kept, so later steps need not ask again.
  EXPECT_EQ(ui_.PasswordRequests, 1);
  EXPECT_FALSE(state_.CheckBoxes[kBoxGeneral].Checked);
  EXPECT_TRUE(state_.CheckBoxes[kBoxMail].Checked);
}

TEST_F(IndexFile, ARestoreReadsTheArchivesIndexIntoTheBoxesAndLists) {
  TWizardState backup = state_;
  // Boxes 1, 2, 4 and 14 are the components of this backup.
  for (int box : {1, 2, 4, 14}) backup.CheckBoxes[static_cast<size_t>(box)].Checked = true;
  backup.ExternalDirs = test::Ps({"D:\\Post\\acct1", "E:\\acct2"});
  TBackupTask task(backup.ProfileDir.Utf8());
  WriteIndexFile(ui_, backup, task, {TUnknowItem("data", true), TUnknowItem("notes.txt", false)});
  // The backup is encrypted with "secret", which the restore below already holds, so no password
  // is asked.
  ASSERT_TRUE(TZipFactory(ui_, backup, test::P(backup.BackupFile), test::P(backup.ProfileDir), "secret").AddTask(task));

  state_.Operation = TOperation::Restore;
  state_.Password = "secret";
  // A stale list from an earlier run is replaced by the index's entries, not added to.
  state_.UnknownItems = {TUnknowItem("stale", false)};
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, TBackupFormat::Zip);
  EXPECT_EQ(state_.ExternalDirs, backup.ExternalDirs);
  EXPECT_EQ(state_.UnknownItems,
            (std::vector<TUnknowItem>{TUnknowItem("data", true), TUnknowItem("notes.txt", false)}));
  // Checked and Enabled both follow the index: a component the backup lacks is unchecked and
  // cannot be chosen.
  for (int box : kIndexComponentBoxes) {
    const bool chosen = box == 1 || box == 2 || box == 4 || box == 14;
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Checked, chosen) << box;
    EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Enabled, chosen) << box;
  }
  EXPECT_EQ(ui_.PasswordRequests, 0);
  // The copy was read and removed.
  EXPECT_EQ(RunFoldersOfThisProcess(), std::vector<std::string>{});
}

// A component that the selected application does not use is offered unchecked when the backup
// comes from another application, and named for the report; the application's own backup holds
// what it keeps (Thunderbird's "cookies.sqlite", for the sign-in of mail accounts) and offers it.
TEST_F(IndexFile, ABackupOfAnotherApplicationOffersWhatThisOneDoesNotUseUnchecked) {
  // revision is the number written in the index, into the application of the restoring state, and
  // withheld the boxes expected to be offered unchecked.
  struct Case {
    const char* revision;
    uint8_t into;
    const char* componentLine;
    std::vector<int> withheld;
  };
  // Revision 2 restored into Thunderbird withholds boxes 4, 5, 6, 10, 11 and 12 of a full line,
  // but only those among them that the line holds.
  const Case cases[] = {
      {"3", kAppThunderbird, "YYYYYYYYYYYYYY", {}},
      {"2", kAppThunderbird, "YYYYYYYYYYYYYY", {4, 5, 6, 10, 11, 12}},
      {"2", kAppThunderbird, "YNNNNNNNYNNNNN", {10}},
      {"3", kAppFirefox, "YYYNNNNNNYNNNN", {2, 3}},
      // Firefox's own backup too: its prefs filter takes the accounts out of "prefs.js".
      {"2", kAppFirefox, "YYYNNNNNNYNNNN", {2, 3}},
      {"3", kAppMozilla, "YNNNNNNNNNNNYY", {14, 15}},
      {"1", kAppMozilla, "YNNNNNNNNNNNYY", {}},
      // An index that names no application is no backup of this one.
      {"x", kAppThunderbird, "YNNNNNNNYNNNNN", {10}},
      // The account settings only, which CheckBox7 stands for.
      {"3", kAppFirefox, "YYNNNNNNNNNNNNY", {kBoxAccountSettingsOnly}},
      // A portable profile, whose application is not known, is offered all that the backup holds.
      {"2", 0, "YNNYYNYYNNNYNN", {}},
      {"3", 0, "YYYNNNNNYNNNNNY", {}},
  };
  state_.Operation = TOperation::Restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.revision) + " into " + std::to_string(c.into) + " " + c.componentLine);
    test::MakeZip(state_.BackupFile, {{"indexfile.txt", "Kestrelle\r\nRevize: " + std::string(c.revision) +
                                                            "\r\nVerze: \r\n" + kSep + "\r\n" + c.componentLine +
                                                            "\r\n" + kSep + "\r\n" + kSep + "\r\n" + kSep + "\r\n"}});
    state_.AppType = c.into;
    // 99 shows that the list is replaced on every read, not appended to.
    state_.WithheldBoxes = {99};
    ReadIndexFile(ui_, state_);
    EXPECT_EQ(state_.WithheldBoxes, c.withheld);
    for (size_t position = 0; position < kIndexComponentBoxes.size(); ++position) {
      int box = kIndexComponentBoxes[position];
      // A 15-character line carries the accounts-settings-only mark, so the mail position is read
      // into that box instead.
      if (box == kBoxMail && std::string_view(c.componentLine).size() == 15) box = kBoxAccountSettingsOnly;
      const bool held = c.componentLine[position] == 'Y';
      const bool withheld = std::count(c.withheld.begin(), c.withheld.end(), box) > 0;
      // A box is checked when the backup holds it and it is not withheld, and enabled whenever the
      // backup holds it.
      EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Checked, held && !withheld) << box;
      // Still the user's to choose.
      EXPECT_EQ(state_.CheckBoxes[static_cast<size_t>(box)].Enabled, held) << box;
    }
  }
}

TEST_F(IndexFile, AnOlderTextBackupGivesItsComponentLineAndNothingOfItsBody) {
  // Its body holds profile files, here a mailbox and a line as long as a text backup may hold,
  // which the index reading does not read.
  WriteFileText(state_.BackupFile, "Kestrelle\r\nRevize: 3\r\nVerze: 1.0\r\n" + kSep + "\r\nYNY\r\n" + kSep +
                                       "\r\nMail\r\n" + kSep + "\r\nFrom - Mon Jan 1\r\nSubject: hi\r\n" +
                                       std::string(kMaxLegacyLine + 1, 'x') + "\r\n" + kSep + "\r\n");
  state_.Operation = TOperation::Restore;
  // A text backup's index ends at its component line, so stale folders and entries must be cleared
  // rather than kept.
  state_.ExternalDirs = test::Ps({"stale"});
  state_.UnknownItems = {TUnknowItem("stale", false)};
  ReadIndexFile(ui_, state_);
  EXPECT_EQ(state_.BackupFormat, TBackupFormat::LegacyText);
  EXPECT_TRUE(state_.CheckBoxes[kBoxGeneral].Checked);
  // The 'N' at the mail position disables that box.
  EXPECT_FALSE(state_.CheckBoxes[kBoxMail].Enabled);
  EXPECT_TRUE(state_.CheckBoxes[kBoxAddressBooks].Checked);
  // The cache position lies past the end of "YNY", so the cache box is unchecked.
  EXPECT_FALSE(state_.CheckBoxes[kBoxCache].Checked);
  EXPECT_EQ(state_.ExternalDirs, test::Ps({}));
  EXPECT_EQ(state_.UnknownItems, std::vector<TUnknowItem>{});
  // The over-long body line raises no warning because the body is never read.
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{});
}

TEST_F(IndexFile, AnOlderTextBackupWithAHeadLineLongerThanAnyBackupHoldsIsCorrupted) {
  // A head line longer than kMaxLegacyLine marks the text backup as corrupted.
  WriteFileText(state_.BackupFile,
                "Kestrelle\r\nRevize: 3\r\n" + std::string(kMaxLegacyLine + 1, 'v') + "\r\n" + kSep + "\r\nY\r\n");
  state_.Operation = TOperation::Restore;
  EXPECT_THROW(ReadIndexFile(ui_, state_), TProgramHalted);
  // Reading it shows the corrupted warning and halts with code 1.
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{"Warning: The backup file is corrupted.  The program will exit."});
  EXPECT_EQ(ui_.HaltedWith, 1);
}

TEST_F(IndexFile, AnArchiveThatNoLongerHoldsAnIndexEndsTheRestore) {
  test::MakeZip(state_.BackupFile, {{"prefs.js", "p"}});
  // The format is already set to Zip, so the read goes straight to the archive, which holds no
  // index entry.
  state_.BackupFormat = TBackupFormat::Zip;
  EXPECT_THROW(ReadIndexFile(ui_, state_), TProgramHalted);
  // A missing index in an archive taken for a backup is a critical file error that ends the
  // program.
  EXPECT_EQ(ui_.Warnings, std::vector<std::string>{
                              "Warning: A critical error occurred while accessing the file. The program will exit."});
  EXPECT_EQ(ui_.HaltedWith, 1);
}

TEST_F(IndexFile, DiscardingClosesAndDeletes) {
  const std::string path = root_ + "half.txt";
  // Opened with no sharing, so the file can only be deleted after its handle is closed.
  tbase::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  DiscardBackupFile(file, test::P(path));
  // The handle is emptied and the half-written file is gone.
  EXPECT_FALSE(file);
  EXPECT_FALSE(test::PathExists(path));
  // A second call with an empty handle and no file must return without throwing.
  DiscardBackupFile(file, test::P(path));
}

}  // namespace
}  // namespace kestrelle
