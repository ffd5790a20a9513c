/*
 * Tests the kx_fad helpers for percentages, size text, file and folder queries, drive listing and
 * switching WOW64 redirection. The file tests build their inputs in a per-test TempFolder and run
 * each query on both the plain class and its X64 variant where both exist. RedirectionTest
 * replaces the two redirection exports through a test hook with lambdas that log "off" and "on"
 * and add or remove a file or folder to play the native and redirected views, so tests check both
 * the result and the order of switches. Some expectations rest on the environment: a
 * comma-grouping user locale, drives C: and Z:, and C: mapped to HarddiskVolume1.
 */
#include "kx_fad.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "kx_test_support.h"
#include "sysutils.h"
#include "utf8codec.h"

namespace {

using kx_test::Exists;
using kx_test::MakeFile;
using kx_test::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One input pair and the 32-bit result PercentOf must give for it.
struct PercentCase {
  int64_t part, total;
  int32_t expected;
};

TEST(PercentOf, RoundsHalfToEvenGuardsZeroTotalAndKeepsTheLow32BitsBeyondTheRange) {
  // Worked rows: 1/8 is 12.5 and rounds to the even 12, 3/8 is 37.5 and rounds to 38, 1/3 and 2/3
  // round to nearest as 33 and 67, -1/4 is exactly -25, and a zero total gives 0 instead of
  // dividing.
  const PercentCase cases[] = {
      {1, 8, 12},
      {3, 8, 38},
      {5, 0, 0},
      {150, 100, 150},
      {0, 7, 0},
      {-1, 4, -25},
      {1, 3, 33},
      {2, 3, 67},
      // Beyond the 32-bit range the low 32 bits of the rounded value remain: 2147483700 and
      // -2147483700 wrap, 100 * (2^40 + 3) keeps 300, and -100 * 2^63, which fits no integer type,
      // keeps nothing.
      {21474837, 1, -2147483596},
      {-21474837, 1, 2147483596},
      {(int64_t{1} << 40) + 3, 1, 300},
      {(int64_t{1} << 40) + 3, -1, -300},
      {INT64_MIN, 1, 0},
  };
  // The inputs go into the failure message so a failing row can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(kx::PercentOf(c.part, c.total), c.expected) << c.part << "/" << c.total;
  }
}

TEST(BytesToKB, TruncatesTowardZeroAndGroupsThousands) {
  // The test prefix's user locale groups with a comma.
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1023), L"0 KB");
  // 1536000 / 1024 is exactly 1500, shown as "1,500 KB"; -2048 gives -2, and -1 truncates toward
  // zero to 0 with no minus sign.
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1536000), L"1,500 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(-2048), L"-2 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(-1), L"0 KB");
  // 1024 × 1234567 divides back exactly to 1234567, which shows grouping into three groups.
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1024LL * 1234567), L"1,234,567 KB");
}

// Files and folders made by each test in a temp folder of its own.
class FilesTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, so names such as "sub" never meet entries left by another test.
  TempFolder dir;
};

TEST_F(FilesTest, FileTestTellsFilesFromFoldersAndMissingPaths) {
  ASSERT_TRUE(MakeFile(dir / L"empty.dat"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  struct Case {
    std::wstring path;
    bool file;
  } cases[] = {
      {dir / L"empty.dat", true},
      {dir / L"sub", false},                    // a folder is no file
      {dir / L"missing.dat", false},            // error 2
      {dir / L"nofolder\\missing.dat", false},  // error 3
      {dir / L"bad<name>.dat", false},          // error 123
      {dir / L"*.dat", false},                  // wildcards are no file name
      {L"", false},
  };
  for (const auto& c : cases) {
    // The plain and the X64 FileExists must agree on every path; the path is turned into UTF-8
    // only for the failure message.
    EXPECT_EQ(kx::TBFiles::FileExists(c.path), c.file) << tbase::WideToUtf8(c.path);
    EXPECT_EQ(kx::TBFilesX64::FileExists(c.path), c.file) << tbase::WideToUtf8(c.path);
  }
}

TEST_F(FilesTest, FolderTestNeedsTheDirectoryFlag) {
  ASSERT_TRUE(MakeFile(dir / L"file.dat"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  // A trailing backslash is accepted for folders here, unlike GetFileSize, where "sub\\" gives -1.
  EXPECT_TRUE(kx::TBDirectories::DirectoryExists(dir / L"sub"));
  EXPECT_TRUE(kx::TBDirectories::DirectoryExists(dir / L"sub\\"));
  EXPECT_FALSE(kx::TBDirectories::DirectoryExists(dir / L"file.dat"));
  EXPECT_FALSE(kx::TBDirectories::DirectoryExists(dir / L"missing"));
  EXPECT_TRUE(kx::TBDirectoriesX64::DirectoryExists(dir / L"sub"));
  EXPECT_FALSE(kx::TBDirectoriesX64::DirectoryExists(dir / L"file.dat"));
  EXPECT_FALSE(kx::TBDirectoriesX64::DirectoryExists(dir / L"missing"));
}

TEST_F(FilesTest, DirectoryExistsExpandsEnvironmentVariables) {
  // The variable is set only in this process, so DirectoryExists must expand %KX_TEST_FOLDER%
  // itself before looking.
  ASSERT_TRUE(SetEnvironmentVariableW(L"KX_TEST_FOLDER", dir.path().c_str()));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  EXPECT_TRUE(kx::TBDirectoriesX64::DirectoryExists(L"%KX_TEST_FOLDER%\\sub"));
  EXPECT_FALSE(kx::TBDirectoriesX64::DirectoryExists(L"%KX_TEST_FOLDER%\\other"));
  // Removed with a null value so later tests in the same process do not see it.
  SetEnvironmentVariableW(L"KX_TEST_FOLDER", nullptr);
}

TEST_F(FilesTest, FileSizeOfFilesFoldersWildcardsAndMissingPaths) {
  ASSERT_TRUE(MakeFile(dir / L"zero.bin"));
  ASSERT_TRUE(MakeFile(dir / L"a.log", 10));
  ASSERT_TRUE(MakeFile(dir / L"b.log", 20));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  struct Case {
    std::wstring path;
    int64_t size;
  } cases[] = {
      {dir / L"zero.bin", 0},     {dir / L"a.log", 10},   {dir / L"b.log", 20},
      {dir / L"sub", 0},          {dir / L"sub\\", -1},  // a trailing backslash names no entry
      {dir / L"*.log", 10},       {dir / L"b.*", 20},    // the first match
      {dir / L"missing.bin", -1}, {dir / L"none\\x", -1}, {dir / L"*.none", -1},
  };
  // A folder reports 0 while its name with a trailing backslash reports -1; -1 marks every path
  // that matches nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(kx::TBFiles::GetFileSize(c.path), c.size) << tbase::WideToUtf8(c.path);
    EXPECT_EQ(kx::TBFilesX64::GetFileSize(c.path), c.size) << tbase::WideToUtf8(c.path);
  }
}

TEST_F(FilesTest, FileSizeBeyondFourGigabytesKeepsTheHighPart) {
  // A sparse file: setting its end allocates nothing.
  const uint64_t size = (5ull << 30) + 123;
  ASSERT_TRUE(MakeFile(dir / L"big.bin", size));
  EXPECT_EQ(kx::TBFiles::GetFileSize(dir / L"big.bin"), static_cast<int64_t>(size));
  DeleteFileW((dir / L"big.bin").c_str());
}

TEST_F(FilesTest, FileSizeOfARelativePathIsTakenFromTheCurrentFolder) {
  ASSERT_TRUE(MakeFile(dir / L"rel.bin", 7));
  wchar_t previous[MAX_PATH] = {};
  // The size is read into a local and the previous folder restored before the check, so a failing
  // expectation leaves the process-wide current folder as it was.
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  int64_t size = kx::TBFiles::GetFileSize(L"rel.bin");
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(size, 7);
}

TEST_F(FilesTest, DeleteFileDeletesFilesOnly) {
  ASSERT_TRUE(MakeFile(dir / L"gone.dat"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  EXPECT_TRUE(kx::TBFilesX64::DeleteFile(dir / L"gone.dat"));
  EXPECT_FALSE(Exists(dir / L"gone.dat"));
  // A second delete of the same file reports false, and a folder is not deleted by this call.
  EXPECT_FALSE(kx::TBFilesX64::DeleteFile(dir / L"gone.dat"));
  EXPECT_FALSE(kx::TBFilesX64::DeleteFile(dir / L"sub"));
  EXPECT_TRUE(Exists(dir / L"sub"));
}

TEST_F(FilesTest, DeleteFileOfAReadOnlyFileFails) {
  ASSERT_TRUE(MakeFile(dir / L"ro.dat"));
  ASSERT_TRUE(SetFileAttributesW((dir / L"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  // The call fails without clearing the read-only attribute, so the file stays.
  EXPECT_FALSE(kx::TBFilesX64::DeleteFile(dir / L"ro.dat"));
  EXPECT_TRUE(Exists(dir / L"ro.dat"));
}

TEST_F(FilesTest, MakeDirectoryCreatesOneLevel) {
  EXPECT_TRUE(kx::TBDirectories::MakeDirectory(dir / L"one"));
  EXPECT_TRUE(kx::TBDirectories::DirectoryExists(dir / L"one"));
  // A trailing backslash names the same folder, so "two\\" creates "two".
  EXPECT_TRUE(kx::TBDirectories::MakeDirectory(dir / L"two\\"));
  EXPECT_TRUE(kx::TBDirectories::DirectoryExists(dir / L"two"));
  // An existing folder is left as it is.
  ASSERT_TRUE(MakeFile(dir / L"one\\keep.dat"));
  EXPECT_TRUE(kx::TBDirectories::MakeDirectory(dir / L"one"));
  EXPECT_TRUE(Exists(dir / L"one\\keep.dat"));
}

TEST_F(FilesTest, MakeDirectoryTwoLevelsBelowAMissingFolderRaisesAndCreatesNoParent) {
  try {
    // Only one level is created: with "missing" absent the call throws EInOutError carrying
    // ERROR_PATH_NOT_FOUND and a message, and no parent is made along the way.
    kx::TBDirectories::MakeDirectory(dir / L"missing\\child");
    FAIL() << "no error";
  } catch (const fw::EInOutError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_FALSE(Exists(dir / L"missing"));
}

TEST_F(FilesTest, MakeDirectoryOverAFileRaises) {
  ASSERT_TRUE(MakeFile(dir / L"taken"));
  try {
    // A file of that name counts as taken: the call throws ERROR_ALREADY_EXISTS instead of
    // returning true as for an existing folder.
    kx::TBDirectories::MakeDirectory(dir / L"taken");
    FAIL() << "no error";
  } catch (const fw::EInOutError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  }
}

TEST(Drives, ListsTheRootsOfThePrefixDrives) {
  // Starts nonempty to show that GetDriveList replaces the vector's contents rather than
  // appending.
  std::vector<std::wstring> drives{L"stale"};
  kx::TBDrives::GetDriveList(drives);
  EXPECT_THAT(drives, ::testing::Contains(L"C:\\"));
  EXPECT_THAT(drives, ::testing::Contains(L"Z:\\"));
  EXPECT_THAT(drives, ::testing::Not(::testing::Contains(L"stale")));
  // Every entry has the form "X:\\": three characters, a drive letter, a colon and a backslash.
  for (const auto& root : drives) {
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root.substr(1), L":\\");
  }
}

TEST(Drives, DosDeviceOfTheFirstTwoCharacters) {
  // Only the first two characters count, so "C:", "C:\\" and a deeper path give the same device;
  // an empty string or an unmapped letter gives an empty result.
  EXPECT_EQ(kx::TBDrives::GetDosDevice(L"C:\\"), L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(kx::TBDrives::GetDosDevice(L"C:"), L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(kx::TBDrives::GetDosDevice(L"C:\\windows\\system32"), L"\\Device\\HarddiskVolume1");
  EXPECT_FALSE(kx::TBDrives::GetDosDevice(L"Z:\\").empty());
  EXPECT_EQ(kx::TBDrives::GetDosDevice(L""), L"");
  EXPECT_EQ(kx::TBDrives::GetDosDevice(L"Q:\\"), L"");
}

// A 64-bit process cannot watch WOW64 redirection, so these tests put a recording double in
// place of the two kernel32 exports. The double also plays the two views of a system folder:
// `nativeOnly` exists while redirection is off, `redirectedOnly` while it is on.
class RedirectionTest : public ::testing::Test {
 protected:
  // The lookup lambda reads the fixture's flags when it is called, so flags a test sets after
  // SetUp, such as enableMissing, still take effect.
  void SetUp() override {
    kx::TBX64Redirection::SetExportLookupForTesting([this] {
      kx::TBX64Redirection::Exports exports;
      // The event is logged before the possible throw, so a failed switch-off still shows as
      // "off"; "off(null)" would mark a call given no place for the old value.
      exports.disable = [this](void** old) {
        events.push_back(old != nullptr ? "off" : "off(null)");
        if (disableThrows) throw std::runtime_error("disable");
        SwitchView(false);
        return 1;
      };
      // Logs "on(false)" if this export is ever asked to switch redirection off; every test
      // expects plain "on".
      exports.enable = [this](unsigned char on) {
        events.push_back(on ? "on" : "on(false)");
        SwitchView(true);
        return 1;
      };
      // A null enable plays a system that offers only one of the two exports.
      if (enableMissing) exports.enable = nullptr;
      return exports;
    });
  }
  // Clearing the hook lets later tests, including the real-redirection one, reach the real
  // exports.
  void TearDown() override { kx::TBX64Redirection::SetExportLookupForTesting(nullptr); }

  // Shows the entries of the view that is now in effect.
  void SwitchView(bool redirected) {
    auto show = [](const std::wstring& path, bool folder, bool visible) {
      // An empty path stands for no entry in that view.
      if (path.empty()) return;
      if (visible && !Exists(path)) {
        if (folder) {
          CreateDirectoryW(path.c_str(), nullptr);
        } else {
          MakeFile(path, 42);
        }
      } else if (!visible && Exists(path)) {
        if (folder) {
          RemoveDirectoryW(path.c_str());
        } else {
          DeleteFileW(path.c_str());
        }
      }
    };
    // Redirection off shows nativeOnly and hides redirectedOnly, on does the reverse; a file that
    // appears always has 42 bytes.
    show(nativeOnly, nativeIsFolder, !redirected);
    show(redirectedOnly, redirectedIsFolder, redirected);
  }

  TempFolder dir;
  // The switch calls in the order they were made.
  std::vector<std::string> events;
  std::wstring nativeOnly, redirectedOnly;
  bool nativeIsFolder = false, redirectedIsFolder = false;
  bool disableThrows = false, enableMissing = false;
};

TEST_F(RedirectionTest, SetDisabledCallsTheMatchingExport) {
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(true));
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(false));
  // Switching on without switching off first asks for what is already in effect.
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(false));
  EXPECT_THAT(events, ElementsAre("off", "on", "on"));
}

TEST_F(RedirectionTest, SetDisabledWithoutBothExportsDoesNothingAndSucceeds) {
  // With enable missing, SetDisabled calls neither export, not even disable, and still returns
  // true.
  enableMissing = true;
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(true));
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(false));
  EXPECT_THAT(events, IsEmpty());
}

TEST_F(RedirectionTest, SetDisabledSwallowsAnErrorAndReportsFalse) {
  disableThrows = true;
  // The throwing disable is caught and turned into false; then a lookup that throws itself also
  // ends in false rather than an exception.
  EXPECT_FALSE(kx::TBX64Redirection::SetDisabled(true));
  kx::TBX64Redirection::SetExportLookupForTesting(
      []() -> kx::TBX64Redirection::Exports { throw std::runtime_error("lookup"); });
  EXPECT_FALSE(kx::TBX64Redirection::SetDisabled(false));
}

TEST_F(RedirectionTest, FileExistsSwitchesOffAndOnAlsoWhenTheFirstTestFinds) {
  ASSERT_TRUE(MakeFile(dir / L"plain.dat"));
  // Even a file visible without switching is checked under a switch-off followed by a switch-on.
  EXPECT_TRUE(kx::TBFilesX64::FileExists(dir / L"plain.dat"));
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

TEST_F(RedirectionTest, FileExistsFindsAFileThatOnlyTheNativeViewShows) {
  nativeOnly = dir / L"native.dat";
  EXPECT_TRUE(kx::TBFilesX64::FileExists(nativeOnly));
  EXPECT_THAT(events, ElementsAre("off", "on"));
  // The plain FileExists does not switch, so it misses the file, which the closing switch-on hid
  // again.
  EXPECT_FALSE(kx::TBFiles::FileExists(nativeOnly));
}

TEST_F(RedirectionTest, FileExistsOfAMissingFileSwitchesOnAgain) {
  EXPECT_FALSE(kx::TBFilesX64::FileExists(dir / L"missing.dat"));
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

TEST_F(RedirectionTest, SwitchingOnFollowsEvenWhenSwitchingOffFailed) {
  disableThrows = true;
  // Each X64 call still switches back on after disable threw, giving four off/on pairs, and each
  // reports nothing found.
  EXPECT_FALSE(kx::TBFilesX64::FileExists(dir / L"missing.dat"));
  EXPECT_EQ(kx::TBFilesX64::GetFileSize(dir / L"missing.dat"), -1);
  EXPECT_FALSE(kx::TBDirectoriesX64::DirectoryExists(dir / L"missing"));
  EXPECT_FALSE(kx::TBFilesX64::DeleteFile(dir / L"missing.dat"));
  EXPECT_THAT(events, ElementsAre("off", "on", "off", "on", "off", "on", "off", "on"));
}

TEST_F(RedirectionTest, DeleteFileTriesTheNativeViewOnlyWhenTheFirstAttemptDidNotDelete) {
  ASSERT_TRUE(MakeFile(dir / L"plain.dat"));
  // A delete that succeeds at once needs no switch, so no events; only a failed first attempt
  // leads to off, a retry and on.
  EXPECT_TRUE(kx::TBFilesX64::DeleteFile(dir / L"plain.dat"));
  EXPECT_THAT(events, IsEmpty());

  nativeOnly = dir / L"native.dat";
  EXPECT_TRUE(kx::TBFilesX64::DeleteFile(nativeOnly));
  EXPECT_THAT(events, ElementsAre("off", "on"));

  events.clear();
  EXPECT_FALSE(kx::TBFilesX64::DeleteFile(dir / L"missing.dat"));
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

TEST_F(RedirectionTest, GetFileSizeLooksOnlyWithRedirectionOff) {
  nativeOnly = dir / L"native.dat";
  // The native file is found under the switch-off and has the 42 bytes SwitchView gives it.
  EXPECT_EQ(kx::TBFilesX64::GetFileSize(nativeOnly), 42);
  EXPECT_THAT(events, ElementsAre("off", "on"));

  events.clear();
  redirectedOnly = dir / L"redirected.dat";
  MakeFile(redirectedOnly, 9);
  // The redirected file exists before the call, but the switch-off hides it and no second look
  // follows, so the result is -1.
  EXPECT_EQ(kx::TBFilesX64::GetFileSize(redirectedOnly), -1);
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

TEST_F(RedirectionTest, DirectoryExistsTriesTheNativeViewFirstThenAsItWas) {
  nativeOnly = dir / L"native";
  nativeIsFolder = true;
  // Found in the native view while redirection is off.
  EXPECT_TRUE(kx::TBDirectoriesX64::DirectoryExists(nativeOnly));
  EXPECT_THAT(events, ElementsAre("off", "on"));

  events.clear();
  nativeOnly.clear();
  redirectedOnly = dir / L"redirected";
  redirectedIsFolder = true;
  CreateDirectoryW(redirectedOnly.c_str(), nullptr);
  // A folder only the redirected view shows is still found after the switch-on, yet the events
  // stay one off/on pair.
  EXPECT_TRUE(kx::TBDirectoriesX64::DirectoryExists(redirectedOnly));
  EXPECT_THAT(events, ElementsAre("off", "on"));
}

TEST(RealRedirection, SwitchingInA64BitProcessIsHarmless) {
  // The real exports are found in a 64-bit process and change nothing it can see.
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(false));
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(true));
  EXPECT_TRUE(kx::TBX64Redirection::SetDisabled(false));
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // kernel32.dll is in the system folder with redirection on or off, so both calls must find it
  // with a positive size.
  EXPECT_TRUE(kx::TBFilesX64::FileExists(std::wstring(system) + L"\\kernel32.dll"));
  EXPECT_GT(kx::TBFilesX64::GetFileSize(std::wstring(system) + L"\\kernel32.dll"), 0);
}

}  // namespace
