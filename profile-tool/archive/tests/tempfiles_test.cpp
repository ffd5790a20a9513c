#include "tempfiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "apptypes.h"
#include "archivefixtures.h"
#include "fixtures.h"
#include "handleowners.h"
#include "indexfile.h"
#include "recordingui.h"
#include "sysfiles.h"
#include "zaloha.h"

namespace kestrelle {
namespace {

using Names = std::vector<std::string>;
using test::PathExists;
using test::Tree;
using test::WriteFileText;

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

TRunOwner Ended() {
  const auto [id, start] = test::EndedProcess();
  return {id, start};
}

// A process that runs until the scope ends: started suspended, it does nothing meanwhile.
class TRunningProcess {
 public:
  TRunningProcess() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    char command[] = "cmd.exe /c exit";
    EXPECT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process_));
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process_.hProcess, &created, &exited, &kernel, &user);
    Owner = {process_.dwProcessId, (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime};
  }
  ~TRunningProcess() {
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  TRunningProcess(const TRunningProcess&) = delete;
  TRunningProcess& operator=(const TRunningProcess&) = delete;
  TRunOwner Owner;

 private:
  PROCESS_INFORMATION process_ = {};
};

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string ListName(const TRunOwner& owner) {
  return "folders-" + Hex(owner.ProcessId) + "-" + Hex(owner.StartTime) + ".txt";
}

// An index folder as the backup names it.
void IndexFolder(const std::string& path) {
  CreateDirectoryA(path.c_str(), nullptr);
  WriteFileText(path + "\\indexfile.txt", "index");
}

// No process has this id: ids are multiples of four, given out from the bottom.
constexpr uint32_t kNoProcess = 0xFFFFFFF0u;

TEST(TemporaryNames, CarryTheirOwnerAndNothingElsePassesForOne) {
  const TRunOwner owner{0x1f4, 0x1d9e3c2a7b8c9d0};
  EXPECT_EQ(TemporaryName("~kst", owner, 3), "~kst1f4-1d9e3c2a7b8c9d0-3.tmp");
  struct Case {
    std::string Name;
    bool Ours;
  };
  const Case cases[] = {
      {"~kst1f4-1d9e3c2a7b8c9d0-3.tmp", true},
      {"kst1f4-1d9e3c2a7b8c9d0-ffffffff.tmp", true},
      {"KST1F4-1D9E3C2A7B8C9D0-3.TMP", true},
      // The engine's new archive in the making, beside the file it was given.
      {"kst1f4-1d9e3c2a7b8c9d0-3.tmp.a1b2c3d4", true},
      // What GetTempFileName and older versions made carries no start time: it may be anybody's.
      {"kst12ab.tmp", false},
      {"~kst1f4-3.tmp", false},
      {"~kst1f4-1d9e3c2a7b8c9d0-3.tmp.", false},
      {"~kst1f4-1d9e3c2a7b8c9d0-3.tmp.xyz", false},
      {"~kst1f4-1d9e3c2a7b8c9d0-3.tmpx", false},
      {"~kst1f4-1d9e3c2a7b8c9d0-3.txt", false},
      {"x~kst1f4-1d9e3c2a7b8c9d0-3.tmp", false},
      {"~kst-1d9e3c2a7b8c9d0-3.tmp", false},
      {"~kst123456789-1d9e3c2a7b8c9d0-3.tmp", false},
      {"~kst1f4-11d9e3c2a7b8c9d0ab-3.tmp", false},
      {"folders-1f4-1d9e3c2a7b8c9d0.txt", false},
      {"Inbox", false},
  };
  for (const Case& c : cases) {
    TRunOwner parsed;
    EXPECT_EQ(ParseTemporaryName(c.Name, parsed), c.Ours) << c.Name;
    if (c.Ours) {
      EXPECT_EQ(parsed, owner) << c.Name;
    }
  }

  struct FolderCase {
    std::string Name;
    bool Ours;
    uint32_t ProcessId;
  };
  const FolderCase folders[] = {
      {"backup-500-123456-0", true, 500},
      {"restore-8-1-22", true, 8},
      {"backup-4294967295-1-2", true, UINT32_MAX},
      {"backup-4294967296-1-2", false, 0},
      {"backup-500-123456", false, 0},
      {"backup-500-1-2-3", false, 0},
      {"backup-x-1-2", false, 0},
      {"-500-1-2", false, 0},
      {"backup 500-1-2", false, 0},
      {"Kestrelle", false, 0},
  };
  for (const FolderCase& c : folders) {
    uint32_t id = 0;
    EXPECT_EQ(ParseIndexFolderName(c.Name, id), c.Ours) << c.Name;
    if (c.Ours) {
      EXPECT_EQ(id, c.ProcessId) << c.Name;
    }
  }
}

TEST(RunOwners, ARunIsItsIdAndItsStartTime) {
  EXPECT_TRUE(IsRunning(ThisRun()));
  TRunningProcess other;
  EXPECT_TRUE(IsRunning(other.Owner));
  EXPECT_FALSE(IsRunning(Ended()));
  // Ids are used again: a process of this id that started at another time is another one.
  EXPECT_FALSE(IsRunning({ThisRun().ProcessId, ThisRun().StartTime - 1}));
  EXPECT_FALSE(IsRunning({other.Owner.ProcessId, other.Owner.StartTime + 1}));
}

class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = test::NewTempFolder(folders_);
    mail_ = folders_.Folder(home_ + "Mail Store\\Inbox.sbd") + "\\";
    archives_ = folders_.Folder(home_ + "Backups") + "\\";
  }
  std::string Temp(const std::string& folder, std::string_view prefix, const TRunOwner& owner, uint32_t n) {
    const std::string path = folder + TemporaryName(prefix, owner, n);
    WriteFileText(path, "partial");
    return path;
  }
  void List(const TRunOwner& owner, const std::string& lines) { WriteFileText(home_ + ListName(owner), lines); }

  test::TFolderFixture folders_;
  std::string home_, mail_, archives_;
};

TEST_F(Leftovers, WhatGoneRunsLeftGoesAndEverythingElseStays) {
  const TRunOwner gone = Ended();
  TRunningProcess live;
  const TRunOwner reused{ThisRun().ProcessId, ThisRun().StartTime - 1};
  // Lists name their folders with the trailing backslash; one without it is taken all the same.
  List(gone, mail_ + "\r\n" + archives_.substr(0, archives_.size() - 1) + "\r\n" + home_ + "Gone\\\r\n");
  List(reused, mail_ + "\r\n");
  List(live.Owner, mail_ + "\r\n");
  Temp(mail_, "~kst", gone, 1);
  Temp(mail_, "~kst", reused, 2);
  Temp(mail_, "~kst", live.Owner, 3);
  Temp(mail_, "~kst", ThisRun(), 4);
  WriteFileText(mail_ + "~kst1f4-3.tmp", "an older version's, or anybody's");
  WriteFileText(mail_ + "Inbox", "mail");
  const std::string partial = Temp(archives_, "kst", gone, 5);
  WriteFileText(partial + ".0badc0de", "the engine's half-written archive");
  WriteFileText(archives_ + "kst12ab.tmp", "the user's");
  WriteFileText(archives_ + "backup.kst", "the earlier archive");
  Temp(home_, "~kst", gone, 6);
  // Index folders name their process by its id alone.
  IndexFolder(home_ + "backup-" + std::to_string(kNoProcess) + "-1-0");
  IndexFolder(home_ + "restore-" + std::to_string(kNoProcess) + "-3-2");
  IndexFolder(home_ + "backup-" + std::to_string(ThisRun().ProcessId) + "-2-1");
  folders_.Folder(home_ + "Kestrelle");

  EXPECT_TRUE(RemoveLeftovers(test::P(home_)).empty());

  EXPECT_EQ(Tree(mail_), Sorted({"Inbox", TemporaryName("~kst", ThisRun(), 4), TemporaryName("~kst", live.Owner, 3),
                                 "~kst1f4-3.tmp"}));
  EXPECT_EQ(Tree(archives_), (Names{"backup.kst", "kst12ab.tmp"}));
  EXPECT_EQ(test::ReadFileText(archives_ + "backup.kst"), "the earlier archive");
  const std::string own = "backup-" + std::to_string(ThisRun().ProcessId) + "-2-1";
  Names top;
  for (const std::string& name : Tree(home_))
    if (name.find('\\') == std::string::npos || name.find('\\') == name.size() - 1) top.push_back(name);
  EXPECT_EQ(top, Sorted({"Backups\\", "Kestrelle\\", "Mail Store\\", own + "\\", ListName(live.Owner)}));
  EXPECT_TRUE(PathExists(home_ + own + "\\indexfile.txt"));
}

// A restore builds long chains of new folders apart, under names of its own, and writes files into
// folders whose names end with a dot: what a killed one left of either goes, and a built folder
// that holds a file is no run's to remove.
TEST_F(Leftovers, FoldersBuiltApartAndFilesInFoldersNamedWithADotGoToo) {
  const TRunOwner gone = Ended();
  TRunningProcess live;
  const std::string trash = mail_ + "Trash.\\";
  CreateDirectoryW((L"\\\\?\\" + test::Wide(trash)).c_str(), nullptr);
  List(gone, mail_ + "\r\n" + trash + "\r\n");
  const std::string inTrash = trash + TemporaryName("~kst", gone, 1);
  test::WriteWideFile(L"\\\\?\\" + test::Wide(inTrash), "partial");
  const std::string built = mail_ + TemporaryName("~kst", gone, 0x80000000u);
  folders_.Folder(built + "\\a\\b\\c\\d");
  const std::string holding = mail_ + TemporaryName("~kst", gone, 0x80000001u);
  folders_.File(holding + "\\a\\letter.txt", "not the run's");
  const std::string living = mail_ + TemporaryName("~kst", live.Owner, 0x80000002u);
  folders_.Folder(living + "\\a");

  const std::vector<TLeftover> kept = RemoveLeftovers(test::P(home_));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Path, holding);
  EXPECT_FALSE(PathExists(built));
  EXPECT_EQ(test::ReadFileText(holding + "\\a\\letter.txt"), "not the run's");
  EXPECT_TRUE(PathExists(living + "\\a"));
  EXPECT_EQ(test::ReadWideFile(L"\\\\?\\" + test::Wide(inTrash)), "<missing>");
  EXPECT_TRUE(PathExists(home_ + ListName(gone)));
}

// Holds the file open without delete sharing, as another program might hold it.
tbase::FileHandle HoldOpen(const std::string& path) {
  return tbase::FileHandle(
      CreateFileW(test::FsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST_F(Leftovers, WhatCannotBeRemovedIsNamedAndTriedAgainByTheNextRun) {
  const TRunOwner gone = Ended();
  List(gone, mail_ + "\r\n");
  const std::string held = Temp(mail_, "~kst", gone, 1);
  const std::string free = Temp(mail_, "~kst", gone, 2);
  {
    const tbase::FileHandle holding = HoldOpen(held);
    ASSERT_TRUE(holding);
    const std::vector<TLeftover> kept = RemoveLeftovers(test::P(home_));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Path, held);
    EXPECT_FALSE(kept[0].Reason.empty());
    EXPECT_FALSE(PathExists(free));
    EXPECT_TRUE(PathExists(home_ + ListName(gone)));
  }
  EXPECT_TRUE(RemoveLeftovers(test::P(home_)).empty());
  EXPECT_FALSE(PathExists(held));
  EXPECT_FALSE(PathExists(home_ + ListName(gone)));
}

// A list line of an older run is ANSI; one whose bytes are well-formed UTF-8 as well reads both ways.
// The leftover may lie in either folder, and the list stays until the one that exists was swept.
TEST_F(Leftovers, ALineThatIsBothAnsiAndUtf8IsSweptInBothReadings) {
  const TRunOwner gone = Ended();
  // C3 A9: "A" with a tilde and the copyright sign in code page 1252, an "e" with an acute in UTF-8.
  const std::string ansiLine = home_ + "Backups\xC3\xA9\\";
  // The folder that the ANSI reading names: "Backups" and those two letters.
  const std::string older = folders_.Folder(home_ + "Backups\xC3\x83\xC2\xA9") + "\\";
  // This version writes "Mail" and an e with an acute in UTF-8.
  const std::string newer = folders_.Folder(home_ + "Mail\xC3\xA9") + "\\";
  List(gone, ansiLine + "\r\n" + home_ + "Mail\xC3\xA9\\\r\n");
  const std::string held = Temp(older, "~kst", gone, 1);
  const std::string free = Temp(newer, "~kst", gone, 2);
  {
    const tbase::FileHandle holding = HoldOpen(held);
    ASSERT_TRUE(holding);
    const std::vector<TLeftover> kept = RemoveLeftovers(test::P(home_));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Path, held);
    EXPECT_FALSE(PathExists(free));
    EXPECT_TRUE(PathExists(home_ + ListName(gone)));
  }
  EXPECT_TRUE(RemoveLeftovers(test::P(home_)).empty());
  EXPECT_EQ(Tree(older), Names{});
  EXPECT_FALSE(PathExists(home_ + ListName(gone)));
}

TEST_F(Leftovers, ARunListsItsFoldersOnceBeforeItsFirstFileThereAndForgetsThemAtItsEnd) {
  std::string first, second;
  tbase::FileHandle a = CreateTemporaryFileUtf8(mail_, "~kst", first);
  tbase::FileHandle b = CreateTemporaryFileUtf8(mail_, "~kst", second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(first, second);
  TRunOwner owner;
  ASSERT_TRUE(ParseTemporaryName(first.substr(mail_.size()), owner));
  EXPECT_EQ(owner, ThisRun());
  EXPECT_EQ(test::ReadFileText(TemporaryFolderListPath()), mail_ + "\r\n");
  // A live run's files and list stay, whoever sweeps.
  EXPECT_TRUE(RemoveLeftovers().empty());
  EXPECT_TRUE(PathExists(first));
  a.reset();
  b.reset();
  DeleteFileA(first.c_str());
  DeleteFileA(second.c_str());
  ForgetTemporaryFolders();
  EXPECT_FALSE(PathExists(TemporaryFolderListPath()));
  // A folder that was forgotten is listed again when the next action uses it.
  std::string third;
  ASSERT_TRUE(CreateTemporaryFileUtf8(mail_, "~kst", third));
  DeleteFileA(third.c_str());
  EXPECT_EQ(test::ReadFileText(TemporaryFolderListPath()), mail_ + "\r\n");
  ForgetTemporaryFolders();
}

TEST_F(Leftovers, ABackupRemovesWhatAKilledOneLeftAndSaysNothingOfIt) {
  const TRunOwner gone = Ended();
  folders_.File(home_ + "profile\\prefs.js", "user_pref(\"a\", 1);\n");
  TWizardState state = test::BackupState(home_ + "profile\\", archives_ + "backup.kst", kAppFirefox);
  state.CheckBoxes[kBoxGeneral].Checked = true;
  WriteFileText(state.BackupFile, "the earlier archive");
  // The killed backup's list sits where every run keeps its own.
  const std::string list = IndexCopyFolder().Utf8() + ListName(gone);
  CreateDirectoryA(IndexCopyFolder().Utf8().c_str(), nullptr);
  WriteFileText(list, archives_ + "\r\n");
  const std::string partial = Temp(archives_, "kst", gone, 7);
  test::TProgramSettings settings("[General]\r\n");
  test::TRecordingUi ui;
  const TBackupResult result = BackupProfile(ui, state, {});
  EXPECT_TRUE(result.Succeeded) << result.Failure;
  EXPECT_FALSE(PathExists(partial));
  EXPECT_FALSE(PathExists(list));
  EXPECT_EQ(Tree(archives_), Names{"backup.kst"});
  for (const std::string& call : ui.Calls) EXPECT_EQ(call.find("earlier run"), std::string::npos) << call;
  EXPECT_FALSE(PathExists(TemporaryFolderListPath()));
}

}  // namespace
}  // namespace kestrelle
