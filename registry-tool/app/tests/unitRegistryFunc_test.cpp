#include "unitRegistryFunc.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <set>

#include "handleowners.h"
#include "hivelist_fixture.h"
#include "sysutils.h"
#include "testsupport/process_start.h"
#include "utf8codec.h"

namespace {

using tessa::Hives;
using tessa::THive;
using tessatest::FileExists;
using tessatest::HivelistTest;
using tessatest::PrivilegeEnabled;
using tessatest::PrivilegeHeld;
using tessatest::ReadFile;
using tessatest::THiveSetup;
using tessatest::WriteFile;

const wchar_t* const Backup = L"SeBackupPrivilege";
const wchar_t* const Restore = L"SeRestorePrivilege";

std::wstring CopyName(size_t index) {
  return tessa::TempFolderPath() + L"BREG" + std::to_wstring(index) + L".tstmp";
}

// Key names compare without regard to case.
bool SameKey(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

void ExpectPrivilegesOff() {
  EXPECT_FALSE(PrivilegeEnabled(Backup));
  EXPECT_FALSE(PrivilegeEnabled(Restore));
}

TEST(HiveNames, NormalizeMakesOnlyALeadingPrefixCanonical) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"\\registry\\machine\\SYSTEM", L"\\REGISTRY\\MACHINE\\SYSTEM"},
      {L"\\Registry\\Machine\\Software\\Mixed", L"\\REGISTRY\\MACHINE\\Software\\Mixed"},
      {L"\\registry\\user\\S-1-5-21-1_Classes", L"\\REGISTRY\\USER\\S-1-5-21-1_Classes"},
      {L"\\REGISTRY\\USER\\.DEFAULT", L"\\REGISTRY\\USER\\.DEFAULT"},
      {L"\\REGISTRY\\MACHINE\\", L"\\REGISTRY\\MACHINE\\"},
      {L"NoPrefix\\SYSTEM", L"NoPrefix\\SYSTEM"},
      {L"", L""},
      // Found elsewhere than at the start, a prefix must not overwrite the name's beginning.
      {L"X\\registry\\machine\\SAM", L"X\\registry\\machine\\SAM"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(tessa::NormalizeHiveName(name), expected) << tbase::WideToUtf8(name);
}

TEST(HiveNames, SplitRootKeyNeedsAPrefixAndARest) {
  struct Case {
    std::wstring name;
    HKEY root;
    std::wstring key;
  };
  const Case cases[] = {
      {L"\\REGISTRY\\MACHINE\\SYSTEM", HKEY_LOCAL_MACHINE, L"SYSTEM"},
      {L"\\REGISTRY\\USER\\S-1-5-18", HKEY_USERS, L"S-1-5-18"},
      {L"\\REGISTRY\\MACHINE\\", nullptr, L""},
      {L"\\REGISTRY\\USER\\", nullptr, L""},
      {L"\\registry\\machine\\SYSTEM", nullptr, L""},
      {L"SYSTEM", nullptr, L""},
  };
  for (const Case& c : cases) {
    THive hive;
    hive.HiveName = c.name;
    // What an earlier candidate left must not survive a name without a prefix.
    hive.RootKey = HKEY_LOCAL_MACHINE;
    hive.Key = L"SOFTWARE\\Earlier";
    tessa::SplitRootKey(hive);
    EXPECT_EQ(hive.RootKey, c.root) << tbase::WideToUtf8(c.name);
    EXPECT_EQ(hive.Key, c.key) << tbase::WideToUtf8(c.name);
  }
}

TEST(DevicePaths, DeviceToDrivePathMatchesAWholeVolumeAtTheStart) {
  // The prefix's drives: C: is \Device\HarddiskVolume1, Z: \Device\HarddiskVolume2.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"\\Device\\HarddiskVolume1\\Windows\\System32\\config\\SYSTEM", L"C:\\Windows\\System32\\config\\SYSTEM"},
      {L"\\Device\\HarddiskVolume2\\tmp\\hive", L"Z:\\tmp\\hive"},
      {L"\\Device\\HarddiskVolume10\\Windows\\System32\\config\\SYSTEM", L""},
      {L"\\Device\\HarddiskVolume1", L""},
      {L"\\Device\\HarddiskVolume12\\x\\Device\\HarddiskVolume1\\y", L""},
      {L"\\Device\\HarddiskVolume7\\Users\\x\\NTUSER.DAT", L""},
      {L"", L""},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(tessa::DeviceToDrivePath(path), expected) << tbase::WideToUtf8(path);
}

TEST_F(HivelistTest, WindowsFolderFallbackLearnsTheWindowsDevice) {
  WriteFile(FilePath(L"UserHive"), "user hive");
  // Before any hive in the Windows folder was seen, another device's path stays as it is.
  const std::wstring userHive = L"\\Device\\HarddiskVolume9\\tessatest\\UserHive";
  EXPECT_EQ(tessa::WindowsFolderFallback(userHive), userHive);

  const std::wstring windows = L"\\Device\\HarddiskVolume9\\windows\\win.ini";
  ASSERT_TRUE(FileExists(L"C:\\windows\\win.ini"));
  EXPECT_EQ(tessa::WindowsFolderFallback(windows), L"C:\\windows\\win.ini");
  EXPECT_EQ(tessa::WindowsDevicePrefix, L"\\Device\\HarddiskVolume9\\");

  EXPECT_EQ(tessa::WindowsFolderFallback(userHive), L"C:\\tessatest\\UserHive");
  const std::wstring missing = L"\\Device\\HarddiskVolume9\\tessatest\\NoSuchHive";
  EXPECT_EQ(tessa::WindowsFolderFallback(missing), missing);
  // The first Windows device found is kept.
  tessa::WindowsFolderFallback(L"\\Device\\HarddiskVolume8\\windows\\win.ini");
  EXPECT_EQ(tessa::WindowsDevicePrefix, L"\\Device\\HarddiskVolume9\\");
}

TEST_F(HivelistTest, LoadHivesKeepsHivesWhoseKeyOpensAndNumbersThemWithoutGaps) {
  const std::wstring plain = AddHive({L"Plain", 1234});
  AddText(MachineValueName(L"EmptyData"), L"");
  const DWORD number = 7;
  AddValue(MachineValueName(L"NotText"), REG_DWORD, &number, sizeof(number));
  AddHive({L"Expandable", 20});
  AddText(MachineValueName(L"Expandable"), DeviceData(L"Expandable"), REG_EXPAND_SZ);
  AddHive({L"NoKey", 10, false});
  AddHive({L"NoFile", -1});
  AddHive({L"Unmapped", 10, true, false, L"\\Device\\HarddiskVolume9"});
  AddHive({L"ZeroBytes", 0});
  AddHive({L"User", 300, true, true});
  // A lower-case value name gets the canonical prefix; its rest keeps its case.
  {
    THiveSetup lower{L"LowerCase", 50};
    AddHive(lower);
    tessatest::HivelistTest::AddText(L"\\registry\\machine\\SOFTWARE\\TessalineTest\\LowerCaseToo",
                                     DeviceData(L"LowerCase"));
    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(L"LowerCaseToo").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegCloseKey(key);
  }
  AddText(L"TessalineTest\\NoPrefix", DeviceData(L"Plain"));
  // Data without a terminator is read as far as it goes.
  const std::wstring bare = DeviceData(L"Plain");
  AddValue(MachineValueName(L"Unterminated"), REG_SZ, bare.data(), static_cast<DWORD>(bare.size() * sizeof(wchar_t)));
  HKEY created;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(L"Unterminated").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &created, nullptr);
  RegCloseKey(created);

  ASSERT_TRUE(tessa::LoadHives(false));
  ExpectPrivilegesOff();

  std::set<std::wstring> keys;
  for (size_t i = 0; i < Hives.size(); ++i) {
    keys.insert(Hives[i].Key);
    EXPECT_EQ(Hives[i].TempPath, CopyName(i));
    EXPECT_FALSE(Hives[i].Compacted);
  }
  const std::set<std::wstring> expected = {
      L"SOFTWARE\\TessalineTest\\Plain",        L"SOFTWARE\\TessalineTest\\Expandable",
      L"SOFTWARE\\TessalineTest\\NoFile",       L"TessalineTest\\User",
      L"SOFTWARE\\TessalineTest\\Unmapped",     L"SOFTWARE\\TessalineTest\\LowerCase",
      L"SOFTWARE\\TessalineTest\\LowerCaseToo", L"SOFTWARE\\TessalineTest\\Unterminated"};
  EXPECT_EQ(keys, expected);

  const THive* p = Find(L"\\Plain");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->HiveName, plain);
  EXPECT_EQ(p->MapPath, DeviceData(L"Plain"));
  EXPECT_EQ(p->LogicalPath, L"C:\\tessatest\\Plain");
  EXPECT_EQ(p->HiveSize, 1234);
  EXPECT_TRUE(p->ValidFile);
  EXPECT_EQ(p->RootKey, HKEY_LOCAL_MACHINE);

  const THive* missing = Find(L"\\NoFile");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->HiveSize, -1);
  EXPECT_FALSE(missing->ValidFile);

  // No drive and no Windows folder: the device path stays, and the hive with it.
  const THive* unmapped = Find(L"\\Unmapped");
  ASSERT_NE(unmapped, nullptr);
  EXPECT_EQ(unmapped->LogicalPath, L"\\Device\\HarddiskVolume9\\tessatest\\Unmapped");
  EXPECT_EQ(unmapped->HiveSize, -1);
  EXPECT_FALSE(unmapped->ValidFile);

  const THive* user = Find(L"TessalineTest\\User");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->RootKey, HKEY_USERS);
  EXPECT_EQ(user->HiveName, L"\\REGISTRY\\USER\\TessalineTest\\User");

  const THive* lower = Find(L"\\LowerCaseToo");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->HiveName, L"\\REGISTRY\\MACHINE\\SOFTWARE\\TessalineTest\\LowerCaseToo");

  // The key test leaves no key behind for a hive whose key was missing.
  HKEY probe;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(L"NoKey").c_str(), 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
}

TEST_F(HivelistTest, ZeroByteHiveIsDroppedUnlessEmptyOnesAreIncluded) {
  AddHive({L"ZeroBytes", 0});
  AddHive({L"NoFile", -1});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 1u);
  EXPECT_EQ(Hives[0].Key, KeyPath(L"NoFile"));

  // Keys open the same in the 64-bit view.
  tessa::Use64BitView = true;
  ASSERT_TRUE(tessa::LoadHives(true));
  ASSERT_EQ(Hives.size(), 2u);
  ASSERT_NE(Find(L"\\ZeroBytes"), nullptr);
  EXPECT_EQ(Find(L"\\ZeroBytes")->HiveSize, 0);
  EXPECT_NE(Find(L"\\NoFile"), nullptr);
}

TEST_F(HivelistTest, DroppedCandidateLendsNothingToTheNextAndNoHiveMeansAnEmptyTable) {
  // hivelist lists values by name: the dropped hive comes first, and the name without a known
  // prefix after it would find the dropped hive's key if the entry were reused.
  AddHive({L"Dropped", 0});
  WriteFile(FilePath(L"Stray"), "a file that exists");
  AddText(L"\\TessalineTest\\Stray", DeviceData(L"Stray"));
  tessa::Hives.resize(3);

  ASSERT_TRUE(tessa::LoadHives(false));
  EXPECT_TRUE(Hives.empty());
}

TEST_F(HivelistTest, LoadHivesStopsAtSixteenHivesAndRebuildsTheTable) {
  for (int i = 0; i < 18; ++i) AddHive({L"Many" + std::to_wstring(100 + i), 10});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), tessa::HiveCapacity);
  EXPECT_EQ(Hives.back().TempPath, CopyName(15));
  Hives[0].Compacted = true;

  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), tessa::HiveCapacity);
  EXPECT_FALSE(Hives[0].Compacted);
}

TEST_F(HivelistTest, WithoutHivelistNothingChangesAndNothingRestarts) {
  AddHive({L"Kept", 10});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 1u);
  RemoveLeftovers();
  {
    // hivelist cannot be made unreadable under Wine, but it can be missing.
    tessatest::TMissingHivelist missing;
    ASSERT_TRUE(missing.deleted);
    EXPECT_FALSE(tessa::LoadHives(false));
    ASSERT_EQ(Hives.size(), 1u);
    EXPECT_EQ(Hives[0].Key, KeyPath(L"Kept"));

    tessa::TDefragRequest request;
    request.Reboot = true;
    tessa::TDefragOutcome outcome;
    EXPECT_FALSE(tessa::DefragmentHives(request, outcome));
    EXPECT_FALSE(outcome.HivelistRead);
    EXPECT_EQ(restart.reboots, 0);
    EXPECT_TRUE(restart.calls.empty());
    EXPECT_FALSE(FileExists(CopyName(0)));
    ExpectPrivilegesOff();
  }
}

TEST(TotalHiveSize, SumsLoadTimeSizesOfAllOrOfCompactedEntries) {
  tessa::ClearHives();
  EXPECT_EQ(tessa::TotalHiveSize(false), 0);
  EXPECT_EQ(tessa::TotalHiveSize(true), 0);
  Hives.resize(3);
  Hives[0].HiveSize = 100;
  Hives[0].NewSize = 60;
  Hives[1].HiveSize = -1;
  Hives[2].HiveSize = 50;
  EXPECT_EQ(tessa::TotalHiveSize(false), 149);
  EXPECT_EQ(tessa::TotalHiveSize(true), 0);
  Hives[0].Compacted = true;
  Hives[1].Compacted = true;
  EXPECT_EQ(tessa::TotalHiveSize(true), 99);
  Hives[0].HiveSize = int64_t{5} << 32;
  EXPECT_EQ(tessa::TotalHiveSize(false), (int64_t{5} << 32) + 49);
  tessa::ClearHives();
  EXPECT_TRUE(Hives.empty());
}

TEST_F(HivelistTest, CompactHivesSavesEveryHiveOverAnyLeftoverCopy) {
  AddHive({L"First", 100});
  AddHive({L"Second", 200});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 2u);
  WriteFile(CopyName(0), std::string(100000, 'L'));

  EXPECT_TRUE(tessa::CompactHives());
  ExpectPrivilegesOff();
  for (const THive& hive : Hives) {
    EXPECT_TRUE(hive.Compacted);
    EXPECT_GT(hive.NewSize, 0);
    EXPECT_EQ(hive.NewSize, tessatest::FileSize(hive.TempPath));
    EXPECT_NE(hive.CopyIdentity.WriteTime, 0u);
    EXPECT_NE(hive.CopyIdentity.FileIndex, 0u);
    EXPECT_EQ(hive.CopyIdentity.Size, hive.NewSize);
    const std::string copy = ReadFile(hive.TempPath);
    EXPECT_NE(copy.find("value of"), std::string::npos) << "the copy holds the hive's values";
    EXPECT_EQ(copy.find("LLLL"), std::string::npos) << "the leftover is gone";
  }
  // TotalHiveSize counts the hive files, not the copies.
  EXPECT_EQ(tessa::TotalHiveSize(true), 300);
}

// The progress window shows each hive before it is saved: the call comes before that hive's copy
// exists and after the earlier ones', with the privileges off, so that the window's messages run
// without them.
TEST_F(HivelistTest, CompactionCallsItsProgressBeforeEachHive) {
  AddHive({L"Alpha", 100});
  AddHive({L"Beta", 200});
  AddHive({L"Gamma", 300, true, true});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 3u);
  struct TCall {
    size_t index, count;
    std::wstring copies;
    bool privileged;
    bool operator==(const TCall&) const = default;
  };
  std::vector<TCall> calls;
  EXPECT_TRUE(tessa::CompactHivesWithProgress([&](size_t index, size_t count) {
    std::wstring copies;
    for (size_t i = 0; i < 3; ++i) copies += FileExists(CopyName(i)) ? L'1' : L'0';
    calls.push_back({index, count, copies, PrivilegeEnabled(Backup) || PrivilegeEnabled(Restore)});
  }));
  const std::vector<TCall> expected = {{0, 3, L"000", false}, {1, 3, L"100", false}, {2, 3, L"110", false}};
  EXPECT_TRUE(calls == expected);
  for (const THive& hive : Hives) EXPECT_TRUE(hive.Compacted) << tbase::WideToUtf8(hive.Key);
  ExpectPrivilegesOff();

  tessa::ClearHives();
  calls.clear();
  EXPECT_TRUE(tessa::CompactHivesWithProgress([&](size_t index, size_t count) {
    calls.push_back({index, count, L"", false});
  }));
  EXPECT_TRUE(calls.empty()) << "an empty table has no progress";
}

// Closing the progress window while it runs empties the table: nothing of the run is handed to
// Windows then, so the copies written before the close must not stay beside the program.
TEST_F(HivelistTest, ATableEmptiedWhileTheProgressRunsLeavesNoCopyBehind) {
  AddHive({L"Alpha", 100});
  AddHive({L"Beta", 200});
  AddHive({L"Gamma", 300});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 3u);
  EXPECT_TRUE(tessa::CompactHivesWithProgress([](size_t index, size_t) {
    if (index == 2) tessa::ClearHives();
  }));
  EXPECT_TRUE(Hives.empty());
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(FileExists(CopyName(i))) << "copy " << i;
  ExpectPrivilegesOff();
}

TEST_F(HivelistTest, ASaveThatFailsLaterLeavesTheHiveUncompactedWithoutACopy) {
  AddHive({L"Vanishing", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_TRUE(tessa::CompactHives());
  ASSERT_TRUE(Hives[0].Compacted);
  ASSERT_TRUE(FileExists(Hives[0].TempPath));

  tessatest::DeleteKeyTree(HKEY_LOCAL_MACHINE, KeyPath(L"Vanishing"));
  EXPECT_TRUE(tessa::CompactHives());
  EXPECT_FALSE(Hives[0].Compacted);
  EXPECT_EQ(Hives[0].NewSize, 0);
  EXPECT_FALSE(FileExists(Hives[0].TempPath));
  EXPECT_EQ(tessa::TotalHiveSize(true), 0);
}

TEST_F(HivelistTest, ReplaceHivesHandsEachCopyToWindowsAndReportsWhichWereScheduled) {
  AddHive({L"Alpha", 100});
  AddHive({L"Beta", 100});
  AddHive({L"Gamma", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_TRUE(tessa::CompactHives());
  ASSERT_EQ(Hives.size(), 3u);
  Hives[2].Compacted = false;  // never saved: not handed over
  restart.refused.push_back(Hives[1].TempPath);

  std::vector<size_t> scheduled{7, 8};
  tessa::ReplaceHives(scheduled);
  EXPECT_EQ(scheduled, std::vector<size_t>{0});
  ExpectPrivilegesOff();
  ASSERT_EQ(restart.calls.size(), 2u);
  EXPECT_EQ(restart.calls[0].newFile, Hives[0].TempPath);
  EXPECT_EQ(restart.calls[0].oldFile, L"C:\\tessatest\\Alpha.tsbkp");
  EXPECT_TRUE(SameKey(restart.calls[0].keyName, L"\\REGISTRY\\MACHINE\\SOFTWARE\\TessalineTest\\Alpha"));
  EXPECT_TRUE(SameKey(restart.calls[1].keyName, L"\\REGISTRY\\MACHINE\\SOFTWARE\\TessalineTest\\Beta"));
  // A scheduled copy is Windows's now; a refused one, with the hive in it, is not kept.
  EXPECT_TRUE(FileExists(Hives[0].TempPath));
  EXPECT_FALSE(FileExists(Hives[1].TempPath));
  // The entry of the deleted copy counts no copy any more.
  EXPECT_TRUE(Hives[0].Compacted);
  EXPECT_FALSE(Hives[1].Compacted);
  EXPECT_EQ(Hives[1].NewSize, 0);
  EXPECT_EQ(Hives[1].CopyIdentity, tessa::TFileIdentity());
  EXPECT_EQ(tessa::TotalHiveSize(true), Hives[0].HiveSize);

  restart.calls.clear();
  restart.result = ERROR_ACCESS_DENIED;
  ASSERT_TRUE(tessa::CompactHives());
  tessa::ReplaceHives(scheduled);
  EXPECT_TRUE(scheduled.empty());
  EXPECT_EQ(restart.calls.size(), 3u);
  EXPECT_EQ(tessa::TotalHiveSize(true), 0);
}

TEST_F(HivelistTest, PreviousBackupIsKeptUntilTheReplacementIsAcceptedAndNoBackupIsOverwritten) {
  AddHive({L"Backed", 100});
  const std::wstring backup = L"C:\\tessatest\\Backed.tsbkp";
  const std::wstring aside = backup + L".old";
  const std::wstring aside2 = backup + L".old2";
  ASSERT_TRUE(tessa::LoadHives(false));

  struct Case {
    const char* name;
    LONG result;
    bool throws;
    bool staleAside;        // a ".old" of an earlier run is there
    bool oldFileOnFailure;  // the failed call leaves a file under the backup's name
    std::string backupAfter;
    std::string asideAfter;   // "" for no file
    std::string aside2After;  // "" for no file
  };
  const Case cases[] = {
      {"accepted", ERROR_SUCCESS, false, false, false, "hive file as Windows keeps it", "", ""},
      {"refused", ERROR_ACCESS_DENIED, false, false, false, "previous backup", "", ""},
      {"thrown", ERROR_SUCCESS, true, false, false, "previous backup", "", ""},
      // The stale file is no backup to overwrite: the previous one goes to the next free name.
      {"accepted past a stale .old", ERROR_SUCCESS, false, true, false, "hive file as Windows keeps it", "stale", ""},
      {"refused past a stale .old", ERROR_ACCESS_DENIED, false, true, false, "previous backup", "stale", ""},
      // The name is taken again when the backup should go back: both files stay.
      {"refused, name taken", ERROR_ACCESS_DENIED, false, false, true, "left by Windows", "previous backup", ""},
      {"refused past a stale .old, name taken", ERROR_ACCESS_DENIED, false, true, true, "left by Windows", "stale",
       "previous backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::wstring& file : {backup, aside, aside2}) DeleteFileW(file.c_str());
    WriteFile(backup, "previous backup");
    if (c.staleAside) WriteFile(aside, "stale");
    restart.calls.clear();
    restart.result = c.result;
    restart.throwOnReplace = c.throws;
    restart.oldFileOnFailure = c.oldFileOnFailure;
    ASSERT_TRUE(tessa::CompactHives());
    std::vector<size_t> scheduled;
    if (c.throws) {
      EXPECT_THROW(tessa::ReplaceHives(scheduled), std::runtime_error);
      EXPECT_FALSE(FileExists(Hives[0].TempPath));
    } else {
      tessa::ReplaceHives(scheduled);
      EXPECT_EQ(scheduled.size(), c.result == ERROR_SUCCESS ? 1u : 0u);
    }
    ExpectPrivilegesOff();
    ASSERT_EQ(restart.calls.size(), 1u);
    EXPECT_FALSE(restart.calls[0].oldFileExisted) << "Windows needs the backup's name free";
    EXPECT_EQ(ReadFile(backup), c.backupAfter);
    EXPECT_EQ(FileExists(aside) ? ReadFile(aside) : "", c.asideAfter);
    EXPECT_EQ(FileExists(aside2) ? ReadFile(aside2) : "", c.aside2After);
  }
}

TEST_F(HivelistTest, BackupIsNotTouchedWhenEveryOtherNameIsTaken) {
  AddHive({L"Crowded", 100});
  const std::wstring backup = L"C:\\tessatest\\Crowded.tsbkp";
  WriteFile(backup, "previous backup");
  WriteFile(backup + L".old", "stale");
  for (int n = 2; n <= 9; ++n) WriteFile(backup + L".old" + std::to_wstring(n), "stale");
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_TRUE(tessa::CompactHives());

  std::vector<size_t> scheduled;
  tessa::ReplaceHives(scheduled);
  EXPECT_TRUE(scheduled.empty());
  EXPECT_TRUE(restart.calls.empty());
  EXPECT_EQ(ReadFile(backup), "previous backup");
  EXPECT_FALSE(FileExists(Hives[0].TempPath));
  EXPECT_FALSE(Hives[0].Compacted);
}

TEST_F(HivelistTest, HivesThatCannotBeReplacedSafelyAreNotHandedOverAndLoseTheirCopies) {
  AddHive({L"NoFile", -1});
  AddHive({L"Unmapped", 10, true, false, L"\\Device\\HarddiskVolume9"});
  AddHive({L"KeyGone", 100});
  AddHive({L"CopyChanged", 100});
  AddHive({L"CopySwapped", 100});
  AddHive({L"Sound", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 6u);
  ASSERT_TRUE(tessa::CompactHives());
  for (const THive& hive : Hives) ASSERT_TRUE(hive.Compacted);

  tessatest::DeleteKeyTree(HKEY_LOCAL_MACHINE, KeyPath(L"KeyGone"));
  const THive* changed = Find(L"\\CopyChanged");
  WriteFile(changed->TempPath, ReadFile(changed->TempPath) + "appended by someone else");
  // Another file put in the copy's place, with the same bytes and the same write time.
  const THive* swapped = Find(L"\\CopySwapped");
  const std::wstring other = swapped->TempPath + L".other";
  WriteFile(other, ReadFile(swapped->TempPath));
  {
    tbase::FileHandle from(CreateFileW(swapped->TempPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    tbase::FileHandle to(
        CreateFileW(other.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME written;
    ASSERT_TRUE(GetFileTime(from.get(), nullptr, nullptr, &written));
    ASSERT_TRUE(SetFileTime(to.get(), nullptr, nullptr, &written));
  }
  ASSERT_TRUE(MoveFileExW(other.c_str(), swapped->TempPath.c_str(), MOVEFILE_REPLACE_EXISTING));
  {
    tbase::FileHandle file(CreateFileW(swapped->TempPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION facts;
    ASSERT_TRUE(GetFileInformationByHandle(file.get(), &facts));
    EXPECT_EQ(tessatest::FileSize(swapped->TempPath), swapped->NewSize) << "same size";
    EXPECT_EQ((uint64_t{facts.ftLastWriteTime.dwHighDateTime} << 32) | facts.ftLastWriteTime.dwLowDateTime,
              swapped->CopyIdentity.WriteTime)
        << "same time";
    EXPECT_NE((uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow, swapped->CopyIdentity.FileIndex)
        << "another file";
  }

  std::vector<size_t> scheduled;
  tessa::ReplaceHives(scheduled);
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(Hives[scheduled[0]].Key, KeyPath(L"Sound"));
  ASSERT_EQ(restart.calls.size(), 1u);
  EXPECT_TRUE(SameKey(restart.calls[0].keyName, L"\\REGISTRY\\MACHINE\\SOFTWARE\\TessalineTest\\Sound"));
  for (const THive& hive : Hives) {
    const bool sound = hive.Key == KeyPath(L"Sound");
    EXPECT_EQ(FileExists(hive.TempPath), sound) << tbase::WideToUtf8(hive.Key);
    EXPECT_EQ(hive.Compacted, sound) << tbase::WideToUtf8(hive.Key);
  }
}

TEST_F(HivelistTest, DefragmentHivesRestartsOnlyWhenAskedAndSomethingWasScheduled) {
  struct Case {
    bool withHive;
    bool reboot;
    LONG replaceResult;
    bool rebootResult;
    bool expected;
    int reboots;
  };
  // A hive that was compacted and refused everywhere is a failure, and so is a run that found
  // nothing to schedule: an unattended run must not report it as done.
  const Case cases[] = {
      {true, true, ERROR_SUCCESS, true, true, 1},         {true, false, ERROR_SUCCESS, true, true, 0},
      {false, true, ERROR_SUCCESS, true, false, 0},       {true, true, ERROR_ACCESS_DENIED, true, false, 0},
      {true, false, ERROR_ACCESS_DENIED, true, false, 0}, {true, true, ERROR_SUCCESS, false, false, 1},
  };
  for (const Case& c : cases) {
    RemoveLeftovers();
    CreateDirectoryW(tessatest::TestFolder, nullptr);
    if (c.withHive) AddHive({L"Defrag", 100});
    restart.reboots = 0;
    restart.result = c.replaceResult;
    restart.rebootResult = c.rebootResult;
    tessa::TDefragRequest request;
    request.Reboot = c.reboot;
    tessa::TDefragOutcome outcome;
    EXPECT_EQ(tessa::DefragmentHives(request, outcome), c.expected);
    EXPECT_EQ(restart.reboots, c.reboots);
    EXPECT_EQ(outcome.RestartRefused, c.reboots == 1 && !c.rebootResult);
    EXPECT_EQ(outcome.Restarted, c.reboots == 1 && c.rebootResult);
    ExpectPrivilegesOff();
  }
}

// The defragmentation window hands over the copies of its analysis: nothing is loaded or saved
// again, the sums are those of the scheduled hives, and only their backups are deleted.
TEST_F(HivelistTest, DefragmentHivesTakesAnAnalysedTableAndDeletesOnlyTheBackupsOfScheduledHives) {
  AddHive({L"Accepted", 100});
  AddHive({L"Refused", 300});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_EQ(Hives.size(), 2u);
  ASSERT_TRUE(tessa::CompactHives());
  const std::wstring takenBackup = tessa::HiveBackupPath(Hives[0]);
  const std::wstring refusedBackup = tessa::HiveBackupPath(Hives[1]);
  EXPECT_EQ(takenBackup, FilePath(L"Accepted") + L".tsbkp");
  WriteFile(refusedBackup, "backup of a hive that stays as it is");
  restart.refused = {Hives[1].TempPath};
  const int64_t newSize = Hives[0].NewSize;
  privileges.calls.clear();

  tessa::TDefragRequest request;
  request.LoadAndCompact = false;
  request.DeleteBackups = true;
  tessa::TDefragOutcome outcome;
  EXPECT_TRUE(tessa::DefragmentHives(request, outcome));
  EXPECT_EQ(outcome.Compacted, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(outcome.Scheduled, std::vector<size_t>{0});
  EXPECT_EQ(outcome.Refused, std::vector<size_t>{1});
  EXPECT_EQ(outcome.ScheduledHiveSize, 100);
  EXPECT_EQ(outcome.ScheduledNewSize, newSize);
  EXPECT_EQ(restart.calls.size(), 2u);
  EXPECT_EQ(restart.reboots, 0);
  EXPECT_FALSE(FileExists(takenBackup)) << "the user keeps no backups";
  EXPECT_EQ(ReadFile(refusedBackup), "backup of a hive that stays as it is");
  EXPECT_FALSE(FileExists(Hives[1].TempPath));
  // Only the replacement's switches: nothing was loaded or saved again.
  EXPECT_EQ(privileges.calls.size(), 8u);
  ExpectPrivilegesOff();
}

// What -DEFRAG writes to the error output and which exit code it gives, with one hive that
// Windows accepts and one that it refuses, or both refused.
TEST_F(HivelistTest, CommandLineDefragNamesRefusedHivesAndFailsWhenNoneWasScheduled) {
  const std::wstring accepted = AddHive({L"Accepted", 100});
  const std::wstring refused = AddHive({L"Refused", 100});
  const std::wstring refusedLine = L"Not scheduled for replacement, its compacted copy is deleted: " + refused;
  struct Case {
    bool refuseBoth;
    int exitCode;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {false, 0, {refusedLine}},
      {true,
       1,
       {L"Not scheduled for replacement, its compacted copy is deleted: " + accepted, refusedLine,
        tessa::NothingScheduledText}},
  };
  for (const Case& c : cases) {
    restart.calls.clear();
    restart.refused = {CopyName(1)};
    if (c.refuseBoth) restart.refused.push_back(CopyName(0));
    std::vector<std::wstring> lines;
    tessa::TDefragOutcome outcome;
    EXPECT_EQ(tessa::DefragFromCommandLine(
                  false, [&](const std::wstring& line) { lines.push_back(line); }, {}, outcome),
              c.exitCode);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(restart.calls.size(), 2u);
    EXPECT_FALSE(FileExists(CopyName(1)));
  }

  // Without hivelist the reason is written as well.
  RemoveLeftovers();
  tessatest::TMissingHivelist missing;
  ASSERT_TRUE(missing.deleted);
  std::vector<std::wstring> lines;
  tessa::TDefragOutcome outcome;
  EXPECT_EQ(tessa::DefragFromCommandLine(
                true, [&](const std::wstring& line) { lines.push_back(line); }, {}, outcome),
            1);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"Error: the list of loaded hives cannot be read"});
  EXPECT_EQ(restart.reboots, 0);
}

// Disabling the privileges fails right after Windows accepted the first hive: Windows swaps that
// hive at the next start, so the caller must learn of it although the operation ends in an error.
TEST_F(HivelistTest, HivesScheduledBeforeAnErrorAreStillNamed) {
  AddHive({L"First", 100});
  AddHive({L"Second", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_TRUE(tessa::CompactHives());
  ASSERT_EQ(Hives.size(), 2u);

  // Restore on, Backup on, Restore off: the third call of the replacement.
  privileges.calls.clear();
  privileges.failAt = 2;
  std::vector<size_t> scheduled;
  EXPECT_THROW(tessa::ReplaceHives(scheduled), fw::EOSError);
  EXPECT_EQ(scheduled, std::vector<size_t>{0});
  EXPECT_EQ(restart.calls.size(), 1u);
  EXPECT_TRUE(Hives[0].Compacted);
  EXPECT_TRUE(FileExists(Hives[0].TempPath)) << "the accepted copy is Windows's";
  EXPECT_FALSE(Hives[1].Compacted);
  EXPECT_FALSE(FileExists(Hives[1].TempPath));
  ExpectPrivilegesOff();

  // The same through -DEFRAG: 4 calls to load, 4 per hive to compact, then the replacement's.
  privileges.calls.clear();
  privileges.failAt = 4 + 2 * 4 + 2;
  restart.calls.clear();
  std::vector<std::wstring> lines;
  tessa::TDefragOutcome outcome;
  EXPECT_EQ(tessa::DefragFromCommandLine(
                true, [&](const std::wstring& line) { lines.push_back(line); }, {}, outcome),
            1);
  const std::vector<std::wstring> expected = {
      fw::SysErrorMessage(ERROR_NOT_ALL_ASSIGNED),
      L"Scheduled before the error, replaced at the next start: " + Hives[0].HiveName};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(restart.reboots, 0);
  ExpectPrivilegesOff();
}

// A privilege fails at the second hive of a compaction: the copy of the first is not left in Temp.
TEST_F(HivelistTest, CompactionEndedByAnErrorLeavesNoCopies) {
  AddHive({L"First", 100});
  AddHive({L"Second", 100});
  // 4 calls to load, 4 for the first hive, then the second hive's first.
  privileges.calls.clear();
  privileges.failAt = 4 + 4;
  tessa::TDefragRequest request;
  request.Reboot = true;
  tessa::TDefragOutcome outcome;
  EXPECT_THROW(tessa::DefragmentHives(request, outcome), fw::EOSError);
  ASSERT_EQ(Hives.size(), 2u);
  for (const THive& hive : Hives) {
    EXPECT_FALSE(hive.Compacted);
    EXPECT_EQ(hive.NewSize, 0);
    EXPECT_FALSE(FileExists(hive.TempPath));
  }
  EXPECT_TRUE(restart.calls.empty());
  EXPECT_EQ(restart.reboots, 0);
  ExpectPrivilegesOff();
}

TEST_F(HivelistTest, PrivilegesAreSwitchedInTheOrderOfEachOperation) {
  using TCall = tessatest::TRecordingPrivileges::TCall;
  const std::vector<TCall> loadOrCompact = {{Backup, true}, {Restore, true}, {Backup, false}, {Restore, false}};
  const std::vector<TCall> replace = {{Restore, true}, {Backup, true}, {Restore, false}, {Backup, false}};
  AddHive({L"Ordered", 100});

  privileges.calls.clear();
  ASSERT_TRUE(tessa::LoadHives(false));
  EXPECT_EQ(privileges.calls, loadOrCompact);
  privileges.calls.clear();
  ASSERT_TRUE(tessa::CompactHives());
  EXPECT_EQ(privileges.calls, loadOrCompact);
  privileges.calls.clear();
  std::vector<size_t> scheduled;
  tessa::ReplaceHives(scheduled);
  EXPECT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(privileges.calls, replace);
}

// The SIDs of the access list that Wine gives back for a path. Wine keeps only what Unix
// permissions can say: the owner and SYSTEM, no Administrators entry and no protection flag; so
// what it shows is who else is let in.
std::set<std::wstring> AllowedSids(const std::wstring& path) {
  std::set<std::wstring> sids;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS))
      << tbase::WideToUtf8(path);
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &text);
    sids.insert(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sids;
}

const wchar_t* const Outsiders[] = {L"S-1-1-0", L"S-1-5-32-545", L"S-1-5-11", L"S-1-5-4"};

void ExpectNobodyElse(const std::wstring& path) {
  const std::set<std::wstring> sids = AllowedSids(path);
  EXPECT_EQ(sids.count(L"S-1-5-18"), 1u) << "SYSTEM on " << tbase::WideToUtf8(path);
  for (const wchar_t* outsider : Outsiders) {
    EXPECT_EQ(sids.count(outsider), 0u) << tbase::WideToUtf8(outsider) << " on " << tbase::WideToUtf8(path);
  }
}

// What the engine applied: a protected list of full access for SYSTEM and Administrators only,
// handed down to everything inside when it is a folder's.
void ExpectSystemAndAdministratorsOnly(const tessatest::TRecordedDescriptor& recorded, bool folder) {
  SCOPED_TRACE(tbase::WideToUtf8(recorded.path));
  EXPECT_TRUE(recorded.protectedList);
  std::set<std::wstring> sids;
  for (const auto& ace : recorded.aces) {
    sids.insert(ace.sid);
    EXPECT_EQ(ace.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(ace.mask == GENERIC_ALL || ace.mask == FILE_ALL_ACCESS) << std::hex << ace.mask;
    if (folder) {
      EXPECT_EQ(ace.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    }
  }
  EXPECT_EQ(recorded.aces.size(), 2u);
  EXPECT_EQ(sids, (std::set<std::wstring>{L"S-1-5-18", L"S-1-5-32-544"}));
}

void SetOpenList(const std::wstring& path) {
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  ASSERT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, open));
  LocalFree(open);
}

TEST_F(HivelistTest, TempFolderMadeByTheProgramAndEveryCopyAdmitOnlySystemAndAdministrators) {
  const std::wstring folder = tessa::TempFolderPath();
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  descriptors.clear();
  EXPECT_EQ(tessa::PrepareTempFolder(), folder);
  ExpectNobodyElse(bare);
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].path, bare);
  ExpectSystemAndAdministratorsOnly(descriptors[0], true);

  AddHive({L"First", 100});
  AddHive({L"Second", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  descriptors.clear();
  ASSERT_TRUE(tessa::CompactHives());
  ASSERT_EQ(descriptors.size(), 2u);
  for (size_t i = 0; i < Hives.size(); ++i) {
    EXPECT_TRUE(Hives[i].Compacted);
    ExpectNobodyElse(Hives[i].TempPath);
    EXPECT_EQ(descriptors[i].path, Hives[i].TempPath);
    ExpectSystemAndAdministratorsOnly(descriptors[i], false);
  }
}

// A folder named Temp that was there before, such as C:\Temp for a program unpacked into C:\,
// keeps the list that others rely on as long as nobody else may write into it; the copies inside
// are protected all the same. One that lets others write is refused, and nothing is saved.
TEST_F(HivelistTest, ExistingTempFolderIsUsedOnlyWhenNobodyElseMayWriteIntoIt) {
  const std::wstring folder = tessa::TempFolderPath();
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  RemoveCopies(folder);
  RemoveDirectoryW(bare.c_str());
  // Wine's list for a folder made without one lets everybody read, nobody else write.
  ASSERT_TRUE(CreateDirectoryW(bare.c_str(), nullptr));
  ASSERT_EQ(AllowedSids(bare).count(L"S-1-1-0"), 1u) << "Wine shows the folder's list";

  AddHive({L"Protected", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  descriptors.clear();
  ASSERT_TRUE(tessa::CompactHives());
  EXPECT_EQ(AllowedSids(bare).count(L"S-1-1-0"), 1u) << "the folder's list is left alone";
  ASSERT_TRUE(Hives[0].Compacted);
  // Made inside the open folder, the copy would be readable by everybody without its own list.
  ExpectNobodyElse(Hives[0].TempPath);
  ASSERT_EQ(descriptors.size(), 1u);
  ExpectSystemAndAdministratorsOnly(descriptors[0], false);

  SetOpenList(bare);
  try {
    tessa::CompactHives();
    ADD_FAILURE() << "a folder that everybody may write into was used";
  } catch (const fw::Exception& e) {
    EXPECT_EQ(e.Message().rfind(L"Error: the folder " + bare + L" was there before and its access list lets ", 0), 0u)
        << tbase::WideToUtf8(e.Message());
  }
  EXPECT_FALSE(Hives[0].Compacted);
  EXPECT_FALSE(FileExists(Hives[0].TempPath)) << "the earlier copy is gone with the refusal";
  EXPECT_EQ(AllowedSids(bare).count(L"S-1-1-0"), 1u) << "the refused folder's list is left alone too";

  // The folder of the later tests is made by the program again.
  RemoveCopies(folder);
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  tessa::PrepareTempFolder();
}

// Wine shows every file as owned by the account that runs the program, so owners and lists
// of Windows come in through the security query.
TEST_F(HivelistTest, ExistingTempFolderOfAnotherOwnerOrWritableByOthersIsRefused) {
  struct Case {
    const wchar_t* security;
    const wchar_t* reason;  // empty: the folder is used
  };
  const Case cases[] = {
      {L"O:SYD:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)", L""},
      {L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)", L""},
      // Entries that are only handed down, that deny, or that stand for a creator let nobody in.
      {L"O:BAD:(A;OICIIO;GA;;;BU)(D;;FA;;;WD)(A;;FA;;;CO)(A;;FA;;;BA)", L""},
      {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;BA)", L"it belongs to "},
      {L"O:BUD:P(A;;FA;;;BA)", L"it belongs to "},
      {L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", L"its access list lets "},
      {L"O:BAD:(A;;FA;;;BA)(A;;GW;;;AU)", L"its access list lets "},
      {L"O:SYD:(A;;FA;;;BA)(A;;WD;;;WD)", L"its access list lets "},
      {L"O:SYD:(A;;FA;;;BA)(A;;0x10000;;;S-1-5-21-1-2-3-1001)", L"its access list lets "},
      {L"O:BA", L"it has no access list, which lets everyone write to it"},
      {L"D:P(A;;FA;;;BA)", L"it has no owner"},
      {L"", L"its owner and access list cannot be read"},
  };
  AddHive({L"Judged", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  const std::wstring folder = tessa::TempFolderPath();
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(tbase::WideToUtf8(c.security));
    std::vector<std::wstring> asked;
    tessa::SetSecurityQuery([&](const std::wstring& path) {
      asked.push_back(path);
      return std::wstring(c.security);
    });
    if (std::wstring(c.reason).empty()) {
      EXPECT_EQ(tessa::PrepareTempFolder(), folder);
      EXPECT_TRUE(tessa::CompactHives());
      EXPECT_TRUE(Hives[0].Compacted);
    } else {
      try {
        tessa::CompactHives();
        ADD_FAILURE() << "the folder was used";
      } catch (const fw::Exception& e) {
        const std::wstring start = L"Error: the folder " + bare + L" was there before and " + c.reason;
        EXPECT_EQ(e.Message().rfind(start, 0), 0u) << tbase::WideToUtf8(e.Message());
      }
      EXPECT_FALSE(Hives[0].Compacted);
      EXPECT_FALSE(FileExists(Hives[0].TempPath));
    }
    EXPECT_EQ(asked.front(), bare);
  }

  // A folder that the program makes now is its own: it is not judged.
  RemoveCopies(folder);
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));
  bool judged = false;
  tessa::SetSecurityQuery([&](const std::wstring&) {
    judged = true;
    return std::wstring(L"O:BUD:(A;;FA;;;WD)");
  });
  EXPECT_EQ(tessa::PrepareTempFolder(), folder);
  EXPECT_FALSE(judged);
  EXPECT_THROW(tessa::PrepareTempFolder(), fw::Exception) << "the next run judges it";
}

// Wine shows every volume as NTFS; a FAT volume comes in through the volume query.
TEST_F(HivelistTest, AProgramFolderOnAVolumeWithoutAccessListsIsRefusedBeforeAnyHiveIsSaved) {
  AddHive({L"Unprotectable", 100});
  struct Case {
    const char* what;
    bool known;
    const wchar_t* fileSystem;
    bool accessLists;
    const wchar_t* says;  // empty: the folder is used
  };
  const Case cases[] = {
      {"NTFS", true, L"NTFS", true, L""},
      {"FAT32", true, L"FAT32", false, L"lies on a FAT32 volume, which keeps no access lists"},
      {"exFAT", true, L"exFAT", false, L"lies on a exFAT volume, which keeps no access lists"},
      {"cannot be asked", false, L"", false, L"cannot be determined"},
  };
  const std::wstring program = tessa::TempFolderPath().substr(0, tessa::TempFolderPath().size() - 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::wstring> asked;
    tessa::SetVolumeQuery([&](const std::wstring& path, std::wstring& fileSystem, bool& accessLists) {
      asked.push_back(path);
      fileSystem = c.fileSystem;
      accessLists = c.accessLists;
      return c.known;
    });
    std::vector<std::wstring> lines;
    tessa::TDefragOutcome outcome;
    const int exitCode = tessa::DefragFromCommandLine(
        false, [&](const std::wstring& line) { lines.push_back(line); }, {}, outcome);
    EXPECT_EQ(asked.front(), program);
    if (std::wstring(c.says).empty()) {
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(outcome.Scheduled.size(), 1u);
    } else {
      EXPECT_EQ(exitCode, 1);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(L"Error: ", 0), 0u) << tbase::WideToUtf8(lines[0]);
      EXPECT_NE(lines[0].find(c.says), std::wstring::npos) << tbase::WideToUtf8(lines[0]);
      EXPECT_TRUE(outcome.Compacted.empty());
      ASSERT_EQ(Hives.size(), 1u);
      EXPECT_FALSE(FileExists(Hives[0].TempPath));
      EXPECT_TRUE(restart.calls.empty());
    }
    restart.calls.clear();
  }
}

// Windows creates the copy with the list handed to the save itself. Wine refuses any security
// attributes there with ERROR_UNKNOWN_REVISION; the copy is then saved without and protected
// right after, as before.
TEST_F(HivelistTest, TheCopyIsCreatedWithItsProtectedListInTheSaveCall) {
  struct Case {
    const char* what;
    LONG withAttributes;      // what the save answers when it is given security attributes
    std::vector<bool> calls;  // for each save call, whether it carried security attributes
    bool compacted;
  };
  const Case cases[] = {
      {"as Windows", ERROR_SUCCESS, {true}, true},
      {"as Wine", ERROR_UNKNOWN_REVISION, {true, false}, true},
      {"a failure of its own", ERROR_ACCESS_DENIED, {true}, false},
  };
  AddHive({L"Saved", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> calls;
    std::vector<tessatest::TRecordedDescriptor> given;
    tessa::SetSaveKeyFunction(
        [&](HKEY key, const std::wstring& file, SECURITY_ATTRIBUTES* security, tessa::TSaveFormat format) -> LONG {
          EXPECT_EQ(format, tessa::TSaveFormat::Latest);
          calls.push_back(security != nullptr);
          if (security != nullptr) {
            EXPECT_EQ(security->nLength, sizeof(SECURITY_ATTRIBUTES));
            EXPECT_FALSE(security->bInheritHandle);
            given.push_back(tessatest::Describe(file, security->lpSecurityDescriptor));
            if (c.withAttributes != ERROR_SUCCESS) {
              // What a refusing save may leave behind.
              WriteFile(file, "partial");
              return c.withAttributes;
            }
          }
          // The real save, without attributes, which Wine accepts.
          return RegSaveKeyExW(key, file.c_str(), nullptr, REG_LATEST_FORMAT);
        });
    tessa::CompactHives();
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(given.size(), 1u);
    ExpectSystemAndAdministratorsOnly(given[0], false);
    EXPECT_EQ(Hives[0].Compacted, c.compacted);
    EXPECT_EQ(FileExists(Hives[0].TempPath), c.compacted);
    if (c.compacted) {
      EXPECT_NE(ReadFile(Hives[0].TempPath).find("value of"), std::string::npos);
      ExpectNobodyElse(Hives[0].TempPath);
    }
  }
}

TEST(TempFolder, AProgramFolderThatCannotBeDeterminedGivesNoTempFolder) {
  EXPECT_EQ(tessa::TempFolderIn(L"C:\\"), L"C:\\Temp\\");
  EXPECT_EQ(tessa::TempFolderIn(L"C:\\Tools\\"), L"C:\\Tools\\Temp\\");
  EXPECT_THROW(tessa::TempFolderIn(L"\\"), fw::Exception);
  EXPECT_THROW(tessa::TempFolderIn(L""), fw::Exception);
}

// Starts a host program of the prefix's Z: drive and waits until the condition holds: Wine
// starts such programs but cannot wait for them.
template <typename Condition>
bool RunHostCommand(std::wstring commandLine, Condition done) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const std::wstring program = commandLine.substr(0, commandLine.find(L' '));
  if (!tessatest::StartRetryingRefusals([&] {
        return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process) != FALSE;
      })) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A poll bounded at a minute: a loaded machine may take seconds to start the host program.
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (!done() && GetTickCount64() < deadline) Sleep(25);
  return done();
}

std::wstring UnixPath(const std::wstring& windowsPath) {
  using Fn = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  char* path = toUnix(windowsPath.c_str());
  std::wstring result = tbase::Utf8ToWide(path);
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

TEST_F(HivelistTest, TempFolderThatIsALinkOrNoFolderIsRefusedAtCompaction) {
  const std::wstring folder = tessa::TempFolderPath();
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  AddHive({L"Linked", 100});
  ASSERT_TRUE(tessa::LoadHives(false));
  ASSERT_TRUE(RemoveDirectoryW(bare.c_str()));

  // A file where the folder belongs: the folder cannot be made.
  WriteFile(bare, "not a folder");
  EXPECT_THROW(tessa::PrepareTempFolder(), fw::Exception);
  EXPECT_THROW(tessa::CompactHives(), fw::Exception);
  EXPECT_FALSE(Hives[0].Compacted);
  ASSERT_TRUE(DeleteFileW(bare.c_str()));

  // A link to another folder: nothing is saved through it.
  const std::wstring target = std::wstring(tessatest::TestFolder) + L"\\elsewhere";
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  const std::wstring linkCommand = L"Z:\\bin\\ln -s " + UnixPath(target) + L" " + UnixPath(bare);
  auto isLink = [&] {
    DWORD a = GetFileAttributesW(bare.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  };
  ASSERT_TRUE(RunHostCommand(linkCommand, isLink));
  EXPECT_THROW(tessa::CompactHives(), fw::Exception);
  EXPECT_FALSE(FileExists(target + L"\\BREG0.tstmp"));
  EXPECT_FALSE(Hives[0].Compacted);

  auto gone = [&] { return GetFileAttributesW(bare.c_str()) == INVALID_FILE_ATTRIBUTES; };
  ASSERT_TRUE(RunHostCommand(L"Z:\\bin\\rm " + UnixPath(bare), gone));
  RemoveDirectoryW(target.c_str());
  tessa::PrepareTempFolder();
  ExpectNobodyElse(bare);
}

}  // namespace

namespace {

// Given to the process that runs without the backup privilege, so that it never starts another.
const wchar_t* const RestrictedRunMarker = L"--tessa-restricted-run";

bool IsRestrictedRun() {
  return std::wstring(GetCommandLineW()).find(RestrictedRunMarker) != std::wstring::npos;
}

// Runs in a process whose token lacks the backup privilege: the test starts itself again so.
TEST(PrivilegeFailure, APrivilegeThatCannotBeEnabledStopsTheOperationAndChangesNothing) {
  if (IsRestrictedRun()) {
    ASSERT_FALSE(PrivilegeHeld(Backup)) << "the restricted token still holds the backup privilege";
  } else if (PrivilegeHeld(Backup)) {
    HANDLE own = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
    LUID_AND_ATTRIBUTES removed{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, Backup, &removed.Luid));
    HANDLE restricted = nullptr;
    ASSERT_TRUE(CreateRestrictedToken(own, 0, 0, nullptr, 1, &removed, 0, nullptr, &restricted));
    CloseHandle(own);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine =
        std::wstring(L"\"") + program + L"\" --gtest_filter=PrivilegeFailure.* " + RestrictedRunMarker;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessAsUserW(restricted, program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &process));
    CloseHandle(restricted);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(exitCode, 0u) << "the run without the backup privilege failed";
    return;
  }
  Hives.assign(1, THive{});
  Hives[0].HiveName = L"\\REGISTRY\\MACHINE\\SOFTWARE\\Sentinel";
  Hives[0].RootKey = HKEY_LOCAL_MACHINE;
  Hives[0].Key = L"SOFTWARE";
  Hives[0].TempPath = CopyName(0);
  try {
    tessa::LoadHives(false);
    ADD_FAILURE() << "LoadHives went on without the backup privilege";
  } catch (const fw::EOSError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_NOT_ALL_ASSIGNED));
  }
  ASSERT_EQ(Hives.size(), 1u);
  EXPECT_EQ(Hives[0].Key, L"SOFTWARE");
  EXPECT_FALSE(PrivilegeEnabled(Restore));

  EXPECT_THROW(tessa::CompactHives(), fw::EOSError);
  EXPECT_FALSE(Hives[0].Compacted);
  EXPECT_FALSE(FileExists(CopyName(0)));
  EXPECT_FALSE(PrivilegeEnabled(Restore));
  tessa::ClearHives();
}

}  // namespace
