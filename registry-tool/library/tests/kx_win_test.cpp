/*
 * Tests the Windows helpers: lookup of kernel32 exports, Program Files folders read from the
 * registry, path-macro expansion, the Windows folder, WOW64, the classification of version
 * records, the process's own version record, the user name, token privileges, and shutdown through
 * a replaceable ExitWindowsEx. Version records are built by hand with Nt, Win9x and With.
 * ExpectVersionCases then checks the code, name, edition, service-pack name and description of
 * each record. Tests that change registry values hold SavedRegistryValue members, which put the
 * values back when the fixture is destroyed. Tests that read the live system expect the Windows 7
 * SP1 x64 setup described in their comments.
 */
#include "kx_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "kx_test_support.h"
#include "sysutils.h"
#include "testsupport/privileges.h"
#include "utf8codec.h"

namespace {

using kx_test::kCurrentVersionKey;
using kx_test::SavedRegistryValue;
using tessatest::PrivilegeEnabled;

// Only exports of the kernel32 already in the process are found; any other name gives null.
TEST(GetKernel32Proc, FindsExportsOfTheLoadedKernel32Only) {
  EXPECT_EQ(kx::GetKernel32Proc("GetTickCount"), GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  EXPECT_NE(kx::GetKernel32Proc("IsWow64Process"), nullptr);
  EXPECT_EQ(kx::GetKernel32Proc("NoSuchExportAnywhere"), nullptr);
}

// The Program Files values of the prefix are replaced by values the tests control, and put back
// afterwards.
class ProgramFilesTest : public ::testing::Test {
 protected:
  // The members are built before SetUp and destroyed after TearDown. Each original value is
  // therefore saved before a test changes it and written back afterwards.
  SavedRegistryValue programFiles{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir"};
  SavedRegistryValue programFilesX86{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir (x86)"};
  SavedRegistryValue commonFiles{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CommonFilesDir"};
  SavedRegistryValue commonFilesX86{HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CommonFilesDir (x86)"};

  void SetUp() override {
    ASSERT_TRUE(programFiles.SetString(L"C:\\KX PF"));
    // The x86 value already ends in a backslash, and the common-files value has the expandable
    // type. The expectations show that both are still read, and that each result ends with exactly
    // one backslash.
    ASSERT_TRUE(programFilesX86.SetString(L"C:\\KX PF86\\"));
    ASSERT_TRUE(commonFiles.SetString(L"C:\\KX CF", REG_EXPAND_SZ));
    ASSERT_TRUE(commonFilesX86.SetString(L"C:\\KX CF86"));
  }
};

TEST_F(ProgramFilesTest, ReadsTheFolderOfEachKindWithATrailingBackslash) {
  // Kinds 0 to 3 select the four values in the order of the fixture's members.
  EXPECT_EQ(kx::GetProgramFilesFolder(0), L"C:\\KX PF\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(1), L"C:\\KX PF86\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(2), L"C:\\KX CF\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(3), L"C:\\KX CF86\\");
  // Any other kind reads nothing, which counts as an empty value.
  EXPECT_EQ(kx::GetProgramFilesFolder(4), L"\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(-1), L"\\");
}

TEST_F(ProgramFilesTest, MissingValueGivesABackslashAndAValueThatIsNoTextGivesNothing) {
  // A missing value reads as empty and yields "\", but a DWORD value yields "" with no backslash,
  // so the two cases end differently.
  ASSERT_TRUE(programFilesX86.Remove());
  ASSERT_TRUE(commonFilesX86.SetDword(7));
  EXPECT_EQ(kx::GetProgramFilesFolder(1), L"\\");
  EXPECT_EQ(kx::GetProgramFilesFolder(3), L"");
}

TEST_F(ProgramFilesTest, ExpandPathMacrosReplacesOnlyTheFirstMacroFound) {
  // The variable only exists in this process's environment and is removed again at the end of the
  // test.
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
  // The macro becomes its folder, including the trailing backslash, so "%PROGRAMFILES%\Tool" turns
  // into "C:\KX PF\" + "\Tool". Macro names match without regard to case. The cases also show that
  // ProgramFiles is tried before CommonProgramFiles, and CommonProgramFiles before "ProgramFiles
  // (x86)". The failure message prints each case's text as UTF-8.
  for (const auto& c : cases) {
    EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(c.text), c.expected) << tbase::WideToUtf8(c.text);
  }
  SetEnvironmentVariableW(L"KX_TEST_VAR", nullptr);
}

TEST_F(ProgramFilesTest, ExpandPathMacrosWithAMissingX86ValueLeavesASingleBackslash) {
  ASSERT_TRUE(programFilesX86.Remove());
  // The missing value expands to a lone backslash, so "App" becomes "\App" and "\App" becomes
  // "\\App".
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%ProgramFiles (x86)%App"), L"\\App");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%ProgramFiles (x86)%\\App"), L"\\\\App");
}

TEST(ExpandPathMacros, ExpansionLongerThan260CharactersGivesNothing) {
  // The expansion and its terminator must fit into 260 characters.
  ASSERT_TRUE(SetEnvironmentVariableW(L"KX_LONG_VAR", std::wstring(250, L'a').c_str()));
  // 250 + 9 = 259 characters plus the terminator is exactly 260, so it fits. One more character
  // makes 261, which gives "", and so does doubling the variable to 500 characters.
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%123456789"),
            std::wstring(250, L'a') + L"123456789");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%1234567890"), L"");
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%KX_LONG_VAR%%KX_LONG_VAR%"), L"");
  SetEnvironmentVariableW(L"KX_LONG_VAR", nullptr);
}

TEST(ExpandPathMacros, UsesThePrefixProgramFilesFolder) {
  // Without the fixture, this reads the host's real ProgramFilesDir.
  EXPECT_EQ(kx::TBWindowsEnvironment::ExpandPathMacros(L"%PROGRAMFILES%\\Name"), L"C:\\Program Files\\\\Name");
}

TEST(GetWindowsFolder, EndsWithABackslash) {
  // The prefix's Windows folder is written in lower case.
  EXPECT_EQ(kx::TBWindowsFolders::GetWindowsFolder(), L"C:\\windows\\");
}

TEST(IsWow64, A64BitProcessIsNotUnderWow64) {
  EXPECT_FALSE(kx::TBWindowsInfo::IsWow64());
}

using kx::TBWindowsInfo;
using kx::TWindowsVersion;

// Processor architecture values for the records built below.
constexpr uint16_t kX86 = 0, kItanium = 6, kX64 = 9;

// A record as an NT system with the extended version record reports it.
TWindowsVersion Nt(uint32_t major, uint32_t minor, uint32_t build, const wchar_t* servicePack, uint32_t productType,
                   uint32_t suiteMask = 0, uint32_t productInfoType = 0, uint16_t architecture = kX86) {
  // Setting VersionInfoRead marks the extended fields as valid; suite mask and product info
  // default to 0.
  TWindowsVersion v;
  v.PlatformId = VER_PLATFORM_WIN32_NT;
  v.MajorVersion = major;
  v.MinorVersion = minor;
  v.BuildNumber = build;
  v.ServicePackText = servicePack;
  v.VersionInfoRead = true;
  v.ProductType = productType;
  v.SuiteMask = suiteMask;
  v.ProductInfoType = productInfoType;
  v.ProcessorArchitecture = architecture;
  return v;
}

// Takes the record by value, applies the change and returns the copy, so that each case stays one
// expression. Only captureless lambdas convert to the function pointer.
TWindowsVersion With(TWindowsVersion v, void (*change)(TWindowsVersion&)) {
  change(v);
  return v;
}

// A record without the extended fields. The fixed build 1111 never shows up in these descriptions.
TWindowsVersion Win9x(uint32_t minor, const wchar_t* servicePack, uint32_t major = 4) {
  TWindowsVersion v;
  v.PlatformId = VER_PLATFORM_WIN32_WINDOWS;
  v.MajorVersion = major;
  v.MinorVersion = minor;
  v.BuildNumber = 1111;
  v.ServicePackText = servicePack;
  return v;
}

struct VersionCase {
  const char* what;
  TWindowsVersion version;
  int code;
  const wchar_t* name;
  const wchar_t* edition;
  const wchar_t* servicePack;
  const wchar_t* description;
};

void ExpectVersionCases(const std::vector<VersionCase>& cases) {
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The code is compared as an int, so that cases can give it as a plain number. SCOPED_TRACE
    // labels every failure with the case's text.
    EXPECT_EQ(static_cast<int>(TBWindowsInfo::GetWindowsVersionCode(c.version)), c.code);
    EXPECT_EQ(TBWindowsInfo::GetWindowsVersionName(c.version), c.name);
    EXPECT_EQ(TBWindowsInfo::GetWindowsEdition(c.version), c.edition);
    EXPECT_EQ(TBWindowsInfo::GetServicePackName(c.version), c.servicePack);
    EXPECT_EQ(TBWindowsInfo::GetWindowsDescription(c.version), c.description);
  }
}

TEST(WindowsVersion, NT4AndOlderSystems) {
  // SP6a needs both the hotfix flag and the text "Service Pack 6", compared without regard to
  // case. Without the extended record, ProductType is cleared and the edition is empty.
  auto hotfix = [](TWindowsVersion& v) { v.HotfixQ246009 = true; };
  auto noExtendedRecord = [](TWindowsVersion& v) {
    v.VersionInfoRead = false;
    v.ProductType = 0;
  };
  ExpectVersionCases({
      {"NT 4.0 SP6 with the hotfix is SP6a, and the version number follows the name",
       With(Nt(4, 0, 1381, L"Service Pack 6", 1), hotfix), 1, L"Windows NT", L"Workstation Edition", L"Service Pack 6a",
       L"Windows NT 4.0 Workstation Edition Service Pack 6a (Build 1381)"},
      {"the service-pack text is compared without regard to case", With(Nt(4, 0, 1381, L"sERVICE pACK 6", 3), hotfix),
       1, L"Windows NT", L"Serverd Edition", L"Service Pack 6a",
       L"Windows NT 4.0 Serverd Edition Service Pack 6a (Build 1381)"},
      {"SP6 without the hotfix stays as reported", Nt(4, 0, 1381, L"Service Pack 6", 2), 1, L"Windows NT",
       L"Domain Controller Edition", L"Service Pack 6",
       L"Windows NT 4.0 Domain Controller Edition Service Pack 6 (Build 1381)"},
      {"the hotfix alone makes no SP6a", With(Nt(4, 0, 1381, L"Service Pack 5", 1), hotfix), 1, L"Windows NT",
       L"Workstation Edition", L"Service Pack 5", L"Windows NT 4.0 Workstation Edition Service Pack 5 (Build 1381)"},
      {"NT 4 before SP6 has no extended record and so no edition",
       With(Nt(4, 0, 1381, L"Service Pack 3", 1), noExtendedRecord), 1, L"Windows NT", L"", L"Service Pack 3",
       L"Windows NT 4.0 Service Pack 3 (Build 1381)"},
      {"NT 3.51 has no name, so the description begins with a blank", Nt(3, 51, 1057, L"Service Pack 5", 1), 0, L"",
       L"", L"Service Pack 5", L" Service Pack 5 (Build 1057)"},
      {"NT 3.1 and NT 3.5 are Windows NT", Nt(3, 0, 528, L"", 1), 1, L"Windows NT", L"", L"",
       L"Windows NT 3.0 (Build 528)"},
  });
}

TEST(WindowsVersion, Windows2000XPAndServer2003) {
  auto r2 = [](TWindowsVersion& v) { v.ServerR2 = true; };
  // The description joins the name, edition and service pack with single blanks, leaves out empty
  // parts and ends with "(Build n)". On 5.2, a workstation on x64 is classed as XP and otherwise
  // as Server 2003, and the R2 flag gives code 12 over both.
  ExpectVersionCases({
      {"the description of the example", Nt(5, 1, 2600, L"Service Pack 3", 1), 3, L"Windows XP",
       L"Professional Edition", L"Service Pack 3", L"Windows XP Professional Edition Service Pack 3 (Build 2600)"},
      // Every XP Home reports VER_SUITE_SINGLEUSERTS beside VER_SUITE_PERSONAL.
      {"XP Home with further suite flags", Nt(5, 1, 2600, L"Service Pack 2", 1, 0x300), 3, L"Windows XP",
       L"Home Edition", L"Service Pack 2", L"Windows XP Home Edition Service Pack 2 (Build 2600)"},
      {"XP on x64 hardware", Nt(5, 1, 2600, L"", 1, 0x100, 0, kX64), 3, L"Windows XP", L"Professional x64 Edition", L"",
       L"Windows XP Professional x64 Edition (Build 2600)"},
      {"XP with the enterprise suite", Nt(5, 1, 2600, L"", 1, 0x2), 3, L"Windows XP", L".NET Server Edition", L"",
       L"Windows XP .NET Server Edition (Build 2600)"},
      {"2000 Professional", Nt(5, 0, 2195, L"Service Pack 4", 1), 2, L"Windows 2000", L"Professional Edition",
       L"Service Pack 4", L"Windows 2000 Professional Edition Service Pack 4 (Build 2195)"},
      {"2000 Server with terminal services", Nt(5, 0, 2195, L"", 3, 0x10), 2, L"Windows 2000", L"Server Edition", L"",
       L"Windows 2000 Server Edition (Build 2195)"},
      {"2000 Advanced Server", Nt(5, 0, 2195, L"", 3, 0x12), 2, L"Windows 2000", L"Advanced Server Edition", L"",
       L"Windows 2000 Advanced Server Edition (Build 2195)"},
      {"2000 Datacenter that also carries the enterprise flag", Nt(5, 0, 2195, L"", 2, 0x92), 2, L"Windows 2000",
       L"Datacenter Server Edition", L"", L"Windows 2000 Datacenter Server Edition (Build 2195)"},
      {"a 5.2 workstation on x64 is XP Professional x64", Nt(5, 2, 3790, L"Service Pack 2", 1, 0x100, 0, kX64), 3,
       L"Windows XP", L"Professional x64 Edition", L"Service Pack 2",
       L"Windows XP Professional x64 Edition Service Pack 2 (Build 3790)"},
      {"a 5.2 workstation elsewhere is Server 2003", Nt(5, 2, 3790, L"", 1), 9, L"Windows Server 2003",
       L"Professional Edition", L"", L"Windows Server 2003 Professional Edition (Build 3790)"},
      {"R2 wins even for a workstation", With(Nt(5, 2, 3790, L"", 1, 0, 0, kX64), r2), 12, L"Windows Server 2003 R2",
       L"Professional x64 Edition", L"", L"Windows Server 2003 R2 Professional x64 Edition (Build 3790)"},
      {"Server 2003 Standard", Nt(5, 2, 3790, L"Service Pack 1", 3, 0x110), 9, L"Windows Server 2003",
       L"Standard Version", L"Service Pack 1", L"Windows Server 2003 Standard Version Service Pack 1 (Build 3790)"},
      {"Server 2003 Standard x64", Nt(5, 2, 3790, L"", 3, 0x10, 0, kX64), 9, L"Windows Server 2003",
       L"Standard x64 Edition", L"", L"Windows Server 2003 Standard x64 Edition (Build 3790)"},
      {"Server 2003 Enterprise on Itanium", Nt(5, 2, 3790, L"", 3, 0x112, 0, kItanium), 9, L"Windows Server 2003",
       L"Enterprise Edition for Itanium-based Systems", L"",
       L"Windows Server 2003 Enterprise Edition for Itanium-based Systems (Build 3790)"},
      {"Server 2003 Enterprise x64", Nt(5, 2, 3790, L"", 3, 0x2, 0, kX64), 9, L"Windows Server 2003",
       L"Enterprise x64 Edition", L"", L"Windows Server 2003 Enterprise x64 Edition (Build 3790)"},
      {"Server 2003 R2 Enterprise", With(Nt(5, 2, 3790, L"", 3, 0x2), r2), 12, L"Windows Server 2003 R2",
       L"Enterprise Edition", L"", L"Windows Server 2003 R2 Enterprise Edition (Build 3790)"},
      {"Server 2003 Datacenter", Nt(5, 2, 3790, L"", 3, 0x192), 9, L"Windows Server 2003", L"Datacenter Edition", L"",
       L"Windows Server 2003 Datacenter Edition (Build 3790)"},
      {"Server 2003 Datacenter x64", Nt(5, 2, 3790, L"", 3, 0x80, 0, kX64), 9, L"Windows Server 2003",
       L"Datacenter x64 Edition", L"", L"Windows Server 2003 Datacenter x64 Edition (Build 3790)"},
      {"Server 2003 Datacenter on Itanium", Nt(5, 2, 3790, L"", 3, 0x80, 0, kItanium), 9, L"Windows Server 2003",
       L"Datacenter Edition for Itanium-based Systems", L"",
       L"Windows Server 2003 Datacenter Edition for Itanium-based Systems (Build 3790)"},
      {"Server 2003 Web", Nt(5, 2, 3790, L"", 3, 0x410), 9, L"Windows Server 2003", L"Web Edition", L"",
       L"Windows Server 2003 Web Edition (Build 3790)"},
      {"5.3 has no name", Nt(5, 3, 1, L"", 1), 0, L"", L"", L"", L" (Build 1)"},
  });
}

TEST(WindowsVersion, VistaAndLaterTakeTheEditionFromTheProductType) {
  // Clearing the extended fields makes the edition "An Unknown Product" and stops a product type
  // of 3 from counting as a server.
  auto noExtendedRecord = [](TWindowsVersion& v) {
    v.VersionInfoRead = false;
    v.ProductType = 0;
    v.ProductInfoType = 0;
  };
  // From 6.0 on, the edition comes from ProductInfoType. A product type of 2 counts as a server,
  // as 3 does. Versions the code does not name, such as 6.2, 10.0 and majors below 3, give code 14
  // and "Windows Version M.m".
  ExpectVersionCases({
      {"Vista", Nt(6, 0, 6002, L"Service Pack 2", 1, 0x300, 3), 11, L"Windows Vista", L"Home Premium Edition",
       L"Service Pack 2", L"Windows Vista Home Premium Edition Service Pack 2 (Build 6002)"},
      {"Server 2008", Nt(6, 0, 6001, L"Service Pack 1", 3, 0x112, 10), 13, L"Windows Server 2008",
       L"Server Enterprise Edition (full installation)", L"Service Pack 1",
       L"Windows Server 2008 Server Enterprise Edition (full installation) Service Pack 1 (Build 6001)"},
      {"Windows 7 as Wine reports it", Nt(6, 1, 7601, L"Service Pack 1", 1, 0x100, 0x1c, kX64), 15, L"Windows 7",
       L"Ultimate Edition", L"Service Pack 1", L"Windows 7 Ultimate Edition Service Pack 1 (Build 7601)"},
      {"Windows 7 Ultimate's first type", Nt(6, 1, 7600, L"", 1, 0, 1), 15, L"Windows 7", L"Ultimate Edition", L"",
       L"Windows 7 Ultimate Edition (Build 7600)"},
      {"a domain controller is a server", Nt(6, 1, 7601, L"", 2, 0, 7), 16, L"Windows Server 2008 R2",
       L"Server Standard Edition (full installation)", L"",
       L"Windows Server 2008 R2 Server Standard Edition (full installation) (Build 7601)"},
      {"without the extended record nothing is a server and the product is unknown",
       With(Nt(6, 1, 7601, L"Service Pack 1", 3, 0, 7), noExtendedRecord), 15, L"Windows 7", L"An Unknown Product",
       L"Service Pack 1", L"Windows 7 An Unknown Product Service Pack 1 (Build 7601)"},
      {"6.2 has no name of its own", Nt(6, 2, 9200, L"", 1, 0, 48), 14, L"Windows Version 6.2", L"", L"",
       L"Windows Version 6.2 (Build 9200)"},
      {"and neither has 10.0", Nt(10, 0, 19045, L"", 1, 0, 4), 14, L"Windows Version 10.0", L"Enterprise Edition", L"",
       L"Windows Version 10.0 Enterprise Edition (Build 19045)"},
      {"a major version below 3", Nt(2, 5, 1, L"", 1, 0, 0xABCDABCD), 14, L"Windows Version 2.5", L"", L"",
       L"Windows Version 2.5 (Build 1)"},
      {"unlicensed", Nt(6, 3, 9600, L"", 1, 0, 0xABCDABCD), 14, L"Windows Version 6.3", L"Unlicensed Product", L"",
       L"Windows Version 6.3 Unlicensed Product (Build 9600)"},
  });
}

TEST(WindowsVersion, Windows9xAndWin32s) {
  TWindowsVersion win32s;
  win32s.PlatformId = VER_PLATFORM_WIN32s;
  win32s.MajorVersion = 1;
  win32s.MinorVersion = 30;
  // Only the first character of the service-pack text counts, and case is ignored: on 95, B or C
  // gives OSR2, and on 98, A gives SE. An unnamed 4.x or another major version gives code 4 and an
  // empty name, and Win32s gives 8. None of these descriptions carries a build number.
  ExpectVersionCases({
      {"95 OSR2 from B", Win9x(0, L"B"), 5, L"Windows 95", L"An Unknown Product", L"OSR2", L"Windows 95 OSR2"},
      {"95 OSR2 from a lower-case c", Win9x(0, L"c"), 5, L"Windows 95", L"An Unknown Product", L"OSR2",
       L"Windows 95 OSR2"},
      {"95 with A", Win9x(0, L"A"), 5, L"Windows 95", L"An Unknown Product", L"", L"Windows 95"},
      {"98 SE", Win9x(10, L"A "), 6, L"Windows 98", L"An Unknown Product", L"SE", L"Windows 98 SE"},
      {"98 with a blank first: only the first character counts", Win9x(10, L" A"), 6, L"Windows 98",
       L"An Unknown Product", L"", L"Windows 98"},
      {"98 without service-pack text", Win9x(10, L""), 6, L"Windows 98", L"An Unknown Product", L"", L"Windows 98"},
      {"Me", Win9x(90, L"A"), 7, L"Windows Me", L"An Unknown Product", L"", L"Windows Me"},
      {"an unknown 4.x", Win9x(3, L"B"), 4, L"", L"An Unknown Product", L"", L""},
      {"an unknown major version", Win9x(0, L"B", 5), 4, L"", L"An Unknown Product", L"", L""},
      {"Win32s", win32s, 8, L"", L"An Unknown Product", L"", L""},
  });
  EXPECT_EQ(TBWindowsInfo::GetPlatform(Win9x(10, L"")), kx::TBPlatform::Windows9x);
  EXPECT_EQ(TBWindowsInfo::GetPlatform(win32s), kx::TBPlatform::Win32s);
  EXPECT_EQ(TBWindowsInfo::GetPlatform(Nt(6, 1, 1, L"", 1)), kx::TBPlatform::NT);
}

TEST(WindowsVersion, AnUnknownPlatformIsAnError) {
  TWindowsVersion v = Nt(6, 1, 7601, L"", 1);
  // The value 3 matches none of the three VER_PLATFORM constants. Each call must throw
  // fw::Exception with that message, and a call that returns normally is a failure.
  v.PlatformId = 3;
  auto expectUnknown = [](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const fw::Exception& e) {
      EXPECT_EQ(e.Message(), L"Unknown Platform");
    }
  };
  expectUnknown([&] { TBWindowsInfo::GetPlatform(v); });
  expectUnknown([&] { TBWindowsInfo::GetWindowsVersionCode(v); });
  expectUnknown([&] { TBWindowsInfo::GetWindowsVersionName(v); });
  expectUnknown([&] { TBWindowsInfo::GetServicePackName(v); });
  expectUnknown([&] { TBWindowsInfo::GetWindowsDescription(v); });
}

TEST(WindowsVersion, IsServerNeedsTheExtendedRecord) {
  TWindowsVersion v = Nt(6, 1, 7601, L"", 3);
  // Here only product type 3 with VersionInfoRead set counts; the same type without the extended
  // record does not.
  EXPECT_TRUE(TBWindowsInfo::IsServer(v));
  v.ProductType = 1;
  EXPECT_FALSE(TBWindowsInfo::IsServer(v));
  v.ProductType = 3;
  v.VersionInfoRead = false;
  EXPECT_FALSE(TBWindowsInfo::IsServer(v));
}

// The prefix is Windows 7 Service Pack 1 on x64 with GetProductInfo type 0x1c.
TEST(WindowsVersion, ReadsTheRecordOfThePrefix) {
  // Reads the live system. A PlatformId of 2 is VER_PLATFORM_WIN32_NT.
  const TWindowsVersion v = kx::ReadVersionInfo();
  EXPECT_EQ(v.PlatformId, 2u);
  EXPECT_EQ(v.MajorVersion, 6u);
  EXPECT_EQ(v.MinorVersion, 1u);
  EXPECT_EQ(v.BuildNumber, 7601u);
  EXPECT_EQ(v.ServicePackText, L"Service Pack 1");
  EXPECT_TRUE(v.VersionInfoRead);
  EXPECT_EQ(v.ServicePackMajor, 1u);
  EXPECT_EQ(v.ServicePackMinor, 0u);
  EXPECT_EQ(v.ProductType, 1u);
  EXPECT_EQ(v.ProductInfoType, 0x1cu);
  EXPECT_EQ(v.ProcessorArchitecture, kX64);
  EXPECT_FALSE(v.ServerR2);

  // The process's record is the same read, and the operations without a record use it.
  const TWindowsVersion& process = kx::WindowsVersion();
  EXPECT_EQ(process.BuildNumber, v.BuildNumber);
  EXPECT_EQ(process.ProductInfoType, v.ProductInfoType);
  // WindowsVersion returns the same object on every call, so the addresses match. The overloads
  // without a record argument answer from it.
  EXPECT_EQ(&process, &kx::WindowsVersion());
  EXPECT_EQ(TBWindowsInfo::GetPlatform(), kx::TBPlatform::NT);
  EXPECT_EQ(TBWindowsInfo::GetMajorVersion(), 6u);
  EXPECT_EQ(TBWindowsInfo::GetMinorVersion(), 1u);
  EXPECT_EQ(TBWindowsInfo::GetBuildNumber(), 7601u);
  EXPECT_FALSE(TBWindowsInfo::IsServer());
  EXPECT_FALSE(TBWindowsInfo::IsNT4SP6a());
  EXPECT_EQ(TBWindowsInfo::GetWindowsVersionCode(), kx::TBWindowsVersion::Windows7);
  EXPECT_EQ(TBWindowsInfo::GetWindowsVersionName(), L"Windows 7");
  EXPECT_EQ(TBWindowsInfo::GetWindowsEdition(), L"Ultimate Edition");
  EXPECT_EQ(TBWindowsInfo::GetServicePackName(), L"Service Pack 1");
  EXPECT_EQ(TBWindowsInfo::GetWindowsDescription(), L"Windows 7 Ultimate Edition Service Pack 1 (Build 7601)");
  EXPECT_EQ(kx::ReadNativeSystemInfo().wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
}

TEST(WindowsVersion, ReadsWhetherTheHotfixKeyExists) {
  const wchar_t* const hotfixes = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix";
  HKEY parent = nullptr;
  // The test notes whether the Hotfix key already existed, so that cleanup deletes only keys it
  // created itself.
  const bool parentExisted = RegOpenKeyExW(HKEY_LOCAL_MACHINE, hotfixes, 0, KEY_READ, &parent) == ERROR_SUCCESS;
  if (parentExisted) RegCloseKey(parent);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(hotfixes) + L"\\Q246009").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // ReadVersionInfo reads the key again on each call, so the second read sees that it was deleted.
  EXPECT_TRUE(kx::ReadVersionInfo().HotfixQ246009);
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(hotfixes) + L"\\Q246009").c_str()), ERROR_SUCCESS);
  if (!parentExisted) RegDeleteKeyW(HKEY_LOCAL_MACHINE, hotfixes);
  EXPECT_FALSE(kx::ReadVersionInfo().HotfixQ246009);
}

TEST(GetUserName, IsTheUserThePrefixRunsAs) {
  // Wine names the Windows user after the Unix user and sets USERNAME to it.
  wchar_t expected[MAX_PATH] = {};
  // A non-zero return means the variable was found and copied.
  ASSERT_NE(GetEnvironmentVariableW(L"USERNAME", expected, MAX_PATH), 0u);
  EXPECT_EQ(kx::TBWindowsUser::GetUserName(), expected);
}

TEST(SetPrivilege, EnablesAndDisablesAPrivilegeOfTheToken) {
  // A stale error of an earlier call must not count as a failure.
  SetLastError(ERROR_ACCESS_DENIED);
  // Each call changes only the named privilege: disabling Backup leaves Restore enabled.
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
  // A privilege the token lacks fails with 1300 rather than going through silently, and an unknown
  // name fails with 1313. In both cases the message must be the system's text for that code, and
  // that text must not be empty.
  for (const auto& c : cases) {
    try {
      kx::TBPrivileges::SetPrivilege(c.name, true);
      ADD_FAILURE() << "no error for " << tbase::WideToUtf8(c.name);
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
  // Records each request, together with whether the shutdown privilege was enabled when the call
  // came in.
  struct Call {
    UINT flags;
    DWORD reason;
    bool shutdownPrivilegeEnabled;
  };
  void SetUp() override {
    // The replacement captures this, records the call and returns answer, so a test decides
    // whether the request succeeds.
    kx::TBShutdown::SetExitWindowsExForTesting([this](UINT flags, DWORD reason) {
      calls.push_back({flags, reason, PrivilegeEnabled(L"SeShutdownPrivilege")});
      return answer;
    });
  }
  void TearDown() override {
    // Once the fixture is destroyed, the captured this would no longer be valid, so a capture-free
    // stub that fails any call is installed in its place.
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
  // A forced request passes flags 6 and a gentle one flags 2; the reason is 0.
  EXPECT_EQ(calls[0].flags, 6u);
  EXPECT_EQ(calls[1].flags, 2u);
  EXPECT_EQ(calls[0].reason, 0u);
}

TEST_F(ShutdownTest, ExitWindowsEnablesTheShutdownPrivilegeAndPassesTheFlags) {
  // Disabling the privilege first means a true in the recorded call shows that ExitWindows enabled
  // it.
  kx::TBPrivileges::SetPrivilege(L"SeShutdownPrivilege", false);
  EXPECT_TRUE(kx::TBShutdown::ExitWindows(EWX_POWEROFF | EWX_FORCEIFHUNG));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(EWX_POWEROFF | EWX_FORCEIFHUNG));
  EXPECT_TRUE(calls[0].shutdownPrivilegeEnabled);
}

TEST_F(ShutdownTest, AFailedRequestGivesFalse) {
  answer = FALSE;
  EXPECT_FALSE(kx::TBShutdown::Reboot(false));
  // The false answer is passed straight through, and exactly one call shows there is no retry.
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
