#include "kx_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "kx_test_support.h"
#include "sysutils.h"

namespace {

using kx_test::kCurrentVersionKey;
using kx_test::SavedRegistryValue;

TEST(GetKernel32Proc, FindsExportsOfTheLoadedKernel32Only) {
  EXPECT_EQ(kx::GetKernel32Proc("GetTickCount"), GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  EXPECT_NE(kx::GetKernel32Proc("IsWow64Process"), nullptr);
  EXPECT_EQ(kx::GetKernel32Proc("NoSuchExportAnywhere"), nullptr);
}

// The Program Files values of the prefix are replaced by values the tests control, and put back
// afterwards.
class ProgramFilesTest : public ::testing::Test {
 protected:
  SavedRegistryValue programFiles{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir"};
  SavedRegistryValue programFilesX86{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir (x86)"};
  SavedRegistryValue commonFiles{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CommonFilesDir"};
  SavedRegistryValue commonFilesX86{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CommonFilesDir (x86)"};

  void SetUp() override {
    ASSERT_TRUE(programFiles.SetString(L"C:\\KX PF"));
    ASSERT_TRUE(programFilesX86.SetString(L"C:\\KX PF86\\"));
    ASSERT_TRUE(commonFiles.SetString(L"C:\\KX CF", REG_EXPAND_SZ));
    ASSERT_TRUE(commonFilesX86.SetString(L"C:\\KX CF86"));
  }
};

TEST_F(ProgramFilesTest, ReadsTheFolderOfEachKindWithATrailingBackslash) {
  EXPECT_EQ(kx::GetProgramFilesFolder(0), L"C:\\KX PF\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(1), L"C:\\KX PF86\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(2), L"C:\\KX CF\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(3), L"C:\\KX CF86\\");
  // Any other kind reads nothing, which counts as an empty value.
  EXPECT_EQ(kx::GetProgramFilesFolder(4), L"\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(-1), L"\\");
}

TEST_F(ProgramFilesTest, MissingValueGivesABackslashAndAValueThatIsNoTextGivesNothing) {
  ASSERT_TRUE(programFilesX86.Remove());
  ASSERT_TRUE(commonFilesX86.SetDword(7));
  EXPECT_EQ(kx::GetProgramFilesFolder(1), L"\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(3), L"");
}

TEST_F(ProgramFilesTest, ExpandPathMacrosReplacesOnlyTheFirstMacroFound) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"KX_TEST_VAR", L"expanded"));
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"%PROGRAMFILES%\\Tool", L"C:\\KX PF\\\\Tool"},
      {L"%programfiles%", L"C:\\KX PF\\"},
      {L"%ProgramW6432%\\Tool", L"C:\\KX PF\\\\Tool"},
      {L"%CommonProgramFiles%\\Lib", L"C:\\KX CF\\\\Lib"},
      {L"%ProgramFiles (x86)%\\Tool", L"C:\\KX PF86\\\\Tool"},
      {L"%CommonProgramFiles (x86)%\\Lib", L"C:\\KX CF86\\\\Lib"},
      // The macro is replaced; a variable beside it is not expanded.
      {L"%ProgramFiles%\\a;%KX_TEST_VAR%", L"C:\\KX PF\\\\a;%KX_TEST_VAR%"},
      // Only the first occurrence of the deciding macro.
      {L"%ProgramFiles%\\a;%PROGRAMFILES%\\b", L"C:\\KX PF\\\\a;%PROGRAMFILES%\\b"},
      // The order of the macros decides, not their place in the text.
      {L"%CommonProgramFiles%\\a;%ProgramFiles%\\b", L"%CommonProgramFiles%\\a;C:\\KX PF\\\\b"},
      {L"x%ProgramFiles (x86)%y%CommonProgramFiles%z", L"x%ProgramFiles (x86)%yC:\\KX CF\\z"},
      // Without a macro the environment is expanded.
      {L"%KX_TEST_VAR%\\x", L"expanded\\x"},
      {L"%KX_NO_SUCH_VAR%\\x", L"%KX_NO_SUCH_VAR%\\x"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(c.text), c.expected) << fw::ToUtf8(c.text);
  }
  SetEnvironmentVariableW(L"KX_TEST_VAR", nullptr);
}

TEST_F(ProgramFilesTest, ExpandPathMacrosWithAMissingX86ValueLeavesASingleBackslash) {
  ASSERT_TRUE(programFilesX86.Remove());
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%ProgramFiles (x86)%App"), L"\\App");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%ProgramFiles (x86)%\\App"), L"\\\\App");
}

TEST(ExpandPathMacros, ExpansionLongerThan260CharactersGivesNothing) {
  // The expansion and its terminator must fit into 260 characters.
  ASSERT_TRUE(SetEnvironmentVariableW(L"KX_LONG_VAR", std::wstring(250, L'a').c_str()));
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%123456789"),
            std::wstring(250, L'a') + L"123456789");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%1234567890"), L"");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%%KX_LONG_VAR%"), L"");
  SetEnvironmentVariableW(L"KX_LONG_VAR", nullptr);
}

TEST(ExpandPathMacros, UsesThePrefixProgramFilesFolder) {
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%PROGRAMFILES%\\Name"), L"C:\\Program Files\\\\Name");
}

TEST(GetWindowsFolder, EndsWithABackslash) {
  // The prefix's Windows folder is written in lower case.
  EXPECT_EQ(kx::TBWindowsFolders::GetWindowsFolder(), L"C:\\windows\\");
}

TEST(IsWow64, A64BitProcessIsNotUnderWow64) {
  EXPECT_FALSE(kx::TBWindowsInfo::IsWow64());
}

// Whether the process token holds the privilege enabled right now.
bool PrivilegeEnabled(const wchar_t* name) {
  LUID luid{};
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  bool enabled = false;
  if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
      if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart) {
        enabled = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

TEST(SetPrivilege, EnablesAndDisablesAPrivilegeOfTheToken) {
  // A stale error of an earlier call must not count as a failure.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(kx::TBPrivileges::SetPrivilege(L"SeBackupPrivilege", true));
  EXPECT_TRUE(PrivilegeEnabled(L"SeBackupPrivilege"));
  EXPECT_TRUE(kx::TBPrivileges::SetPrivilege(L"SeRestorePrivilege", true));
  EXPECT_TRUE(PrivilegeEnabled(L"SeRestorePrivilege"));
  EXPECT_TRUE(kx::TBPrivileges::SetPrivilege(L"SeBackupPrivilege", false));
  EXPECT_FALSE(PrivilegeEnabled(L"SeBackupPrivilege"));
  EXPECT_TRUE(PrivilegeEnabled(L"SeRestorePrivilege"));
}

TEST(SetPrivilege, RaisesTheSystemTextForAPrivilegeTheTokenLacksOrAnUnknownName) {
  struct Case {
    const wchar_t* name;
    uint32_t code;
  } cases[] = {
      {L"SeCreateTokenPrivilege", ERROR_NOT_ALL_ASSIGNED},  // 1300
      {L"SeBogusPrivilege", ERROR_NO_SUCH_PRIVILEGE},       // 1313
  };
  for (const auto& c : cases) {
    try {
      kx::TBPrivileges::SetPrivilege(c.name, true);
      ADD_FAILURE() << "no error for " << fw::ToUtf8(c.name);
    } catch (const fw::EOSError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.Message(), fw::SysErrorMessage(c.code));
      EXPECT_FALSE(e.Message().empty());
    }
  }
}

// ExitWindowsEx would end every process of the prefix, so it is always replaced here; after a
// test the replacement fails any call instead of restoring the real one.
class ShutdownTest : public ::testing::Test {
 protected:
  struct Call {
    UINT flags;
    DWORD reason;
    bool shutdownPrivilegeEnabled;
  };
  void SetUp() override {
    kx::TBShutdown::SetExitWindowsExForTesting([this](UINT flags, DWORD reason) {
      calls.push_back({flags, reason, PrivilegeEnabled(L"SeShutdownPrivilege")});
      return answer;
    });
  }
  void TearDown() override {
    kx::TBShutdown::SetExitWindowsExForTesting([](UINT, DWORD) {
      ADD_FAILURE() << "restart asked for outside a test";
      return FALSE;
    });
  }
  std::vector<Call> calls;
  BOOL answer = TRUE;
};

TEST_F(ShutdownTest, RebootAsksForAForcedRestartUnlessGentle) {
  EXPECT_TRUE(kx::TBShutdown::Reboot(false));
  EXPECT_TRUE(kx::TBShutdown::Reboot(true));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, 6u);
  EXPECT_EQ(calls[1].flags, 2u);
  EXPECT_EQ(calls[0].reason, 0u);
}

TEST_F(ShutdownTest, ExitWindowsEnablesTheShutdownPrivilegeAndPassesTheFlags) {
  kx::TBPrivileges::SetPrivilege(L"SeShutdownPrivilege", false);
  EXPECT_TRUE(kx::TBShutdown::ExitWindows(EWX_POWEROFF | EWX_FORCEIFHUNG));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(EWX_POWEROFF | EWX_FORCEIFHUNG));
  EXPECT_TRUE(calls[0].shutdownPrivilegeEnabled);
}

TEST_F(ShutdownTest, AFailedRequestGivesFalse) {
  answer = FALSE;
  EXPECT_FALSE(kx::TBShutdown::Reboot(false));
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
