/*
 * Checks the okna.h helpers against the running system: special folders by number, process names
 * from a snapshot and through PSAPI, and the mapping of platform and version numbers to a small
 * code. Each test compares a helper with a separate source, such as the environment, this
 * executable's module name or a direct Windows call. One test sets up a user whose name the code
 * page cannot hold, to show that folder paths stay wide and exact. Another runs only when PSAPI
 * has been made unavailable.
 */
#include "okna.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "ansistr.h"
#include "codepage.h"
#include "fixtures.h"
#include "stringrules.h"
#include "sysfiles.h"

namespace kestrelle {
namespace {

// Bare file name of this test executable, used to find this process in the lists; the zeroed
// buffer gives an empty name if the call fails.
std::string OwnExeName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFileName(std::string_view(path));
}

// Numbers beyond the table give empty text, and the folders that are found drop their trailing
// backslash.
TEST(SpecialFolders, NumbersOutsideTheTableAreEmptyAndTheRestHaveNoTrailingBackslash) {
  EXPECT_EQ(GetSpecialFolder(22), "");
  EXPECT_EQ(GetSpecialFolder(200), "");
  EXPECT_EQ(GetSpecialFolder(255), "");

  const TPath windows = GetSpecialFolder(0);
  EXPECT_EQ(windows, GetWindowsDir());
  ASSERT_FALSE(windows.empty());
  EXPECT_NE(windows.back(), '\\');

  const TPath temp = GetSpecialFolder(15);
  EXPECT_EQ(temp, GetTempDir());
  ASSERT_FALSE(temp.empty());
  // The temp folder is the exception: it keeps its trailing backslash, matching GetTempDir.
  EXPECT_EQ(temp.back(), '\\');

  wchar_t appData[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
  // Only the case of the letters A to Z is ignored when matching the APPDATA value.
  EXPECT_TRUE(tbase::EqualsNoCaseAZ(GetSpecialFolder(11).Wide(), appData));
  for (uint8_t n : {1, 2, 11, 16}) {
    const TPath folder = GetSpecialFolder(n);
    ASSERT_FALSE(folder.empty()) << int(n);
    EXPECT_NE(folder.back(), '\\') << int(n) << " " << folder.Utf8();
  }
}

TEST(SpecialFolders, FoldersWhoseNamesTheCodePageCannotHoldKeepEveryCharacter) {
  test::TUserOutsideCodePage user;
  if (!user.Active()) GTEST_SKIP() << "this system does not make the user's folders from the user name";
  // TMP is pointed at a folder under the user's AppData, so the temp lookups must carry a name the
  // code page cannot hold.
  const std::wstring temp = user.AppDataWide() + L"\\Temp\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  const test::TEnvironmentScope tmp(L"TMP", temp);

  // Neither empty nor the look-alikes "L...", which would name another user's folders.
  EXPECT_EQ(GetSpecialFolder(11).Wide(), user.AppDataWide());
  EXPECT_EQ(GetSpecialFolder(15).Wide(), temp);
  EXPECT_EQ(GetTempDir().Wide(), temp);
  EXPECT_TRUE(DirectoryExists(GetSpecialFolder(11)));
  EXPECT_FALSE(GetSpecialFolder(0).empty());
}

TEST(ProcessLists, BothInterfacesSeeThisProcess) {
  const std::string self = OwnExeName();
  auto snapshot = ListProcessNames();
  EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), self), snapshot.end()) << self;
  // Snapshot entries are bare names with no folder part.
  for (const auto& name : snapshot) EXPECT_EQ(name.find('\\'), std::string::npos) << name;

  auto psapi = ListProcessNamesPsapi();
  EXPECT_NE(std::find(psapi.begin(), psapi.end(), self), psapi.end()) << self;
  EXPECT_TRUE(tbase::EqualsNoCaseAZ(GetProcessBaseName(GetCurrentProcessId()), self));
  // An id that no process has gives an empty name rather than an error.
  EXPECT_EQ(GetProcessBaseName(0xFFFFFFF0u), "");
}

// Run a second time by ctest with "PSAPI.dll" disabled in Wine's DLL overrides.
TEST(ProcessLists, WithoutPsapiThePsapiListIsEmpty) {
  char flag[8] = {};
  // The test runs only when the flag is set, and then PSAPI must really fail to load.
  if (GetEnvironmentVariableA("KESTRELLE_NO_PSAPI", flag, sizeof(flag)) == 0) GTEST_SKIP() << "PSAPI.dll present";
  ASSERT_EQ(LoadLibraryA("PSAPI.dll"), nullptr);
  EXPECT_TRUE(ListProcessNamesPsapi().empty());
  EXPECT_EQ(GetProcessBaseName(GetCurrentProcessId()), "");
  // The snapshot list does not depend on PSAPI, so it still finds processes.
  EXPECT_FALSE(ListProcessNames().empty());
}

TEST(WinVersion, CodesOfThePlatformsAndVersions) {
  struct Case {
    uint32_t platform, major, minor;
    const char* service;
    uint8_t code;
  };
  // On platform 1 the service text is trimmed and compared case-sensitively, so " B " counts as
  // "B" but "b" does not; minor 89 and 90 with "A" give different codes, and unlisted versions or
  // platforms give 0.
  const Case cases[] = {
      {0, 3, 10, "", 0},
      {1, 4, 0, "B", 1},
      {1, 4, 0, " B ", 1},
      {1, 4, 0, "C", 2},
      {1, 4, 0, "b", 2},
      {1, 4, 10, "", 3},
      {1, 4, 10, " A ", 4},
      {1, 4, 10, "a", 3},
      {1, 4, 89, "A", 4},
      {1, 4, 90, "A", 5},
      {1, 4, 91, "", 0},
      {2, 3, 51, "", 6},
      {2, 4, 0, "Service Pack 6", 7},
      {2, 5, 0, "", 8},
      {2, 5, 1, "", 9},
      {2, 5, 2, "", 10},
      {2, 5, 3, "", 0},
      {2, 6, 0, "", 11},
      {2, 6, 1, "", 11},
      {2, 10, 0, "", 0},
      {3, 6, 1, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WinVersionCode(c.platform, c.major, c.minor, c.service), c.code)
        << c.platform << " " << c.major << "." << c.minor << " '" << c.service << "'";
  }
  // The test prefix reports Windows 7.
  EXPECT_EQ(GetWinVersionNumber(), 11);
}

}  // namespace
}  // namespace kestrelle
