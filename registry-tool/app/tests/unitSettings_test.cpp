// The settings file "info.ini", pointed at a folder of each test's own.
#include "unitSettings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "handleowners.h"
#include "kx_paths.h"

namespace {

namespace fs = std::filesystem;
using tessa::SettingsFile;

// Binary mode keeps every \r\n as two bytes, which the expectations below compare exactly; a
// missing file yields an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates or creates the file and writes the bytes unchanged, so WriteAll(ini, "") leaves an
// empty file rather than none.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Holds an existing file open for the object's lifetime with the given access and sharing, so the
// settings code's own opens, writes or replacements are refused; OPEN_EXISTING means a missing
// file gives an invalid handle.
class HeldOpen {
 public:
  // By default nobody else may even read the file; a reader passes FILE_SHARE_READ to let others
  // read it while it can be neither written, deleted nor replaced.
  explicit HeldOpen(const std::wstring& path, DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD share = 0)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  bool valid() const { return handle_.valid(); }

 private:
  tbase::FileHandle handle_;
};

// A program folder with "info.ini" (not created) and a language folder.
class Settings : public ::testing::Test {
 protected:
  // Each test gets a new folder named from the process id, a static counter and a random number,
  // and the loop repeats until create_directory reports that it made the folder rather than found
  // it. The settings path is redirected before any read, while info.ini is left uncreated so a
  // test starts from the missing file; both language files carry LHELLO for the translation
  // checks.
  void SetUp() override {
    static int counter = 0;
    do {
      root = fs::temp_directory_path() / ("tessa-settings-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(++counter) + "-" + std::to_string(std::random_device{}()));
    } while (!fs::create_directory(root));
    fs::create_directory(root / "Languages");
    ini = root / "info.ini";
    tessa::SetSettingsFile(ini.wstring());
    WriteAll(root / "Languages" / "English.lng", "[English]\r\nLHELLO=Hello\r\n");
    WriteAll(root / "Languages" / "Deutsch.lng", "[Deutsch]\r\nLHELLO=Hallo\r\n");
  }
  void TearDown() override {
    // Clears the redirection, which DefaultPathIsBesideTheProgram shows restores the path beside
    // the program, before the folder goes; the error_code overload keeps a failed removal from
    // throwing out of TearDown.
    tessa::SetSettingsFile(L"");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The trailing empty component adds a final backslash, so a file name can be appended straight
  // to the result.
  std::wstring LanguageFolder() const { return (root / "Languages" / "").wstring(); }

  fs::path root, ini;
};

TEST_F(Settings, MissingOrEmptyFileGivesEveryDefault) {
  // The first pass runs with no file, the second with an empty one; both must give the same
  // defaults and fall back to English.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty file" : "no file");
    if (empty) WriteAll(ini, "");
    EXPECT_FALSE(tessa::ReadAutoUpdate());
    EXPECT_FALSE(tessa::ReadNeedRestart());
    EXPECT_FALSE(tessa::ReadKeepRegistryFiles());
    EXPECT_FALSE(tessa::ReadRestorePoint());
    tessa::TOverview overview = tessa::ReadOverview(L"Never");
    EXPECT_EQ(overview.LastDefrag, L"Never");
    EXPECT_EQ(overview.SizeDifference, L"Never");
    EXPECT_EQ(overview.Percent, L"Never");
    EXPECT_EQ(tessa::ReadLanguage(), L"");
    kx::TMultiLang lang(LanguageFolder());
    tessa::SelectStartLanguage(lang);
    EXPECT_EQ(lang.GetLanguageName(), L"English");
  }
  // Reading wrote nothing.
  EXPECT_EQ(ReadAll(ini), "");
}

TEST_F(Settings, DefaultPathIsBesideTheProgram) {
  tessa::SetSettingsFile(L"");
  EXPECT_EQ(SettingsFile(), kx::TBApplicationPaths::GetSettingsFile());
  // The last nine characters are the backslash plus the eight of info.ini.
  EXPECT_EQ(SettingsFile().substr(SettingsFile().size() - 9), L"\\info.ini");
}

TEST_F(Settings, SwitchesAreIntegersWrittenAsOneAndZero) {
  tessa::WriteAutoUpdate(true);
  tessa::WriteNeedRestart(false);
  tessa::WriteKeepRegistryFiles(true);
  tessa::WriteRestorePoint(false);
  EXPECT_EQ(ReadAll(ini),
            "[Options]\r\nAutoUpdate=1\r\nNeedRestart=0\r\n[Backups]\r\nRegistryFiles=1\r\nRestorePoint=0\r\n");
  EXPECT_TRUE(tessa::ReadAutoUpdate());
  EXPECT_FALSE(tessa::ReadNeedRestart());
  EXPECT_TRUE(tessa::ReadKeepRegistryFiles());
  EXPECT_FALSE(tessa::ReadRestorePoint());
  // Section and key names match regardless of case, and values are read as integers: 0x1 and -1
  // count as on, while yes and an empty value read as off.
  WriteAll(ini, "[options]\r\nautoupdate=0x1\r\nNeedRestart=yes\r\n[BACKUPS]\r\nRegistryFiles=\r\nRestorePoint=-1\r\n");
  EXPECT_TRUE(tessa::ReadAutoUpdate());
  EXPECT_FALSE(tessa::ReadNeedRestart());
  EXPECT_FALSE(tessa::ReadKeepRegistryFiles());
  EXPECT_TRUE(tessa::ReadRestorePoint());
}

TEST_F(Settings, OverviewIsWrittenInOrderAndReadAsStored) {
  // Worked size: 2048000 + 1023 minus 512000 is 1537023 bytes, 1500.999 KB, shown as 1,500 KB, so
  // the fraction is dropped, not rounded; 800 of 1000 left gives 20%.
  tessa::WriteOverview(kx::EncodeDateTime(2026, 12, 16, 9, 5, 7, 0), tessa::SizeDifferenceText(2048000 + 1023, 512000),
                       tessa::PercentSavedText(1000, 800));
  // Wine's user locale is that of the United States.
  EXPECT_EQ(ReadAll(ini),
            "[Overview]\r\nLastDefrag=12/16/2026 9:05:07 AM\r\nSizeDifference=1,500 KB\r\nPercent=20%\r\n");
  tessa::TOverview overview = tessa::ReadOverview(L"Never");
  EXPECT_EQ(overview.LastDefrag, L"12/16/2026 9:05:07 AM");
  EXPECT_EQ(overview.SizeDifference, L"1,500 KB");
  EXPECT_EQ(overview.Percent, L"20%");
  // Exactly midnight: the time is left out.
  tessa::WriteOverview(kx::EncodeDateTime(2026, 1, 2, 0, 0, 0, 0), L"", L"");
  overview = tessa::ReadOverview(L"Never");
  EXPECT_EQ(overview.LastDefrag, L"1/2/2026");
  // Present but empty is not missing.
  EXPECT_EQ(overview.SizeDifference, L"");
  EXPECT_EQ(overview.Percent, L"");
}

// Worked cases: 333 of 1000 is 33.3%, rounded to 33, leaving 67%; 2 of 3 is 66.7%, rounded to 67,
// leaving 33%.
TEST_F(Settings, PercentSavedIsTheRestOfTheRoundedNewShare) {
  struct Case {
    int64_t current, now;
    const wchar_t* expected;
  } cases[] = {{1000, 800, L"20%"}, {1000, 333, L"67%"}, {3, 2, L"33%"}, {1000, 1000, L"0%"}};
  for (const auto& c : cases) {
    EXPECT_EQ(tessa::PercentSavedText(c.current, c.now), c.expected) << c.current << " " << c.now;
  }
}

TEST_F(Settings, LanguageWriteRewritesTheWholeFileAsAnsi) {
  WriteAll(ini,
           "; written by hand\r\n[Options]\r\nAutoUpdate=1\r\n\r\n[Overview]\r\nLastDefrag=12/16/2026\r\n"
           "[Language]\r\nLanguage=old\r\nOther=kept\r\n");
  // The literal is split so that the hex escape ends after E7 and does not swallow the following
  // a.
  std::wstring path = LanguageFolder() +
                      L"Fran\xE7"
                      L"ais.lng";
  tessa::WriteLanguage(path);
  // The whole file is rewritten: the comment line is dropped, every section ends in one empty
  // line, an existing empty line is not doubled, unrelated keys stay, and the non-ASCII letter
  // becomes one byte of the ANSI code page, matching fs::path::string() for the folder.
  EXPECT_EQ(ReadAll(ini),
            "[Options]\r\nAutoUpdate=1\r\n\r\n[Overview]\r\nLastDefrag=12/16/2026\r\n\r\n"
            "[Language]\r\nLanguage=" +
                fs::path(LanguageFolder()).string() +
                "Fran\xE7"
                "ais.lng\r\nOther=kept\r\n\r\n");
  EXPECT_EQ(tessa::ReadLanguage(), path);
  EXPECT_TRUE(tessa::ReadAutoUpdate());
}

TEST_F(Settings, AFileSavedWithAMarkKeepsItsFirstSection) {
  // The file opens with the UTF-8 byte order mark; the first section must still be found, and the
  // rewrite below drops the mark.
  WriteAll(ini, "\xEF\xBB\xBF[Language]\r\nLanguage=Deutsch.lng\r\n[Options]\r\nAutoUpdate=1\r\n");
  EXPECT_EQ(tessa::ReadLanguage(), L"Deutsch.lng");
  kx::TMultiLang lang(LanguageFolder());
  tessa::SelectStartLanguage(lang);
  EXPECT_EQ(lang.GetLanguageName(), L"Deutsch");
  tessa::WriteLanguage(L"English.lng");
  EXPECT_EQ(ReadAll(ini), "[Language]\r\nLanguage=English.lng\r\n\r\n[Options]\r\nAutoUpdate=1\r\n\r\n");
}

TEST_F(Settings, StartLanguageFollowsTheStoredFileOrFallsBackToEnglish) {
  struct Case {
    const char* stored;
    const wchar_t* expected;
  } cases[] = {
      {"C:\\Old Place\\Languages\\Deutsch.lng", L"Deutsch"},
      {"Deutsch.lng", L"Deutsch"},
      {"C:\\Languages\\Removed.lng", L"English"},
      {"DEUTSCH.LNG", L"English"},
      {" \t", L"English"},
  };
  // A full path from another folder and a bare name both find Deutsch.lng by its name in the
  // language folder; a missing file, a name differing only in case, and blanks all end at English.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string content = "[Language]\r\nLanguage=" + std::string(c.stored) + "\r\n";
    WriteAll(ini, content);
    kx::TMultiLang lang(LanguageFolder());
    tessa::SelectStartLanguage(lang);
    EXPECT_EQ(lang.GetLanguageName(), c.expected);
    EXPECT_EQ(lang.Translate(L"LHELLO"), std::wstring(c.expected) == L"English" ? L"Hello" : L"Hallo");
    // The stored value is left as it is.
    EXPECT_EQ(ReadAll(ini), content);
  }
  // Without an English language nothing can be selected.
  fs::remove(root / "Languages" / "English.lng");
  // With English gone and the stored file missing, no language is loaded and Translate returns its
  // not-found text.
  WriteAll(ini, "[Language]\r\nLanguage=C:\\Languages\\Removed.lng\r\n");
  kx::TMultiLang lang(LanguageFolder());
  tessa::SelectStartLanguage(lang);
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
}

TEST_F(Settings, UnwritableFileRaisesAndStaysAsItWas) {
  WriteAll(ini, "[Options]\r\nAutoUpdate=1\r\n");
  {
    // No sharing at all: the settings code can neither read nor write the file while this lock
    // lives.
    HeldOpen lock(ini.wstring());
    ASSERT_TRUE(lock.valid());
    try {
      tessa::WriteAutoUpdate(true);
      FAIL() << "no error";
    } catch (const kx::EIniFileException& e) {
      EXPECT_EQ(e.Message(), L"Unable to write to " + ini.wstring());
    }
    // Profile writes raise EIniFileException, while WriteLanguage, which rewrites the whole file,
    // raises fw::EInOutError.
    EXPECT_THROW(tessa::WriteOverview(kx::Now(), L"1 KB", L"1%"), kx::EIniFileException);
    EXPECT_THROW(tessa::WriteLanguage(L"English.lng"), fw::EInOutError);
    // The in-memory read of a file that exists but cannot be opened fails as well.
    EXPECT_THROW(tessa::ReadLanguage(), fw::EInOutError);
    // Reads through the profile functions read an unreadable file like a missing one.
    EXPECT_FALSE(tessa::ReadAutoUpdate());
  }
  EXPECT_EQ(ReadAll(ini), "[Options]\r\nAutoUpdate=1\r\n");
  // Two entries, the Languages folder and info.ini: failed writes leave no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(Settings, RefusedRewriteReportsAndLeavesTheOldFile) {
  const std::string before = "[Options]\r\nAutoUpdate=1\r\n[Language]\r\nLanguage=Deutsch.lng\r\n";
  WriteAll(ini, before);
  {
    // A reader that shares only reading: the file loads, but replacing it is refused.
    HeldOpen reader(ini.wstring(), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(tessa::ReadLanguage(), L"Deutsch.lng");
    try {
      tessa::WriteLanguage(L"English.lng");
      FAIL() << "no error";
    } catch (const fw::EInOutError& e) {
      // Windows refuses the replacement with "access denied" or a sharing violation, Wine with the former.
      EXPECT_TRUE(e.Code() == ERROR_ACCESS_DENIED || e.Code() == ERROR_SHARING_VIOLATION) << e.Code();
      EXPECT_EQ(e.Message(), L"Cannot create file \"" + ini.wstring() + L"\". " + fw::SysErrorMessage(e.Code()));
    }
    EXPECT_EQ(tessa::ReadLanguage(), L"Deutsch.lng");
  }
  EXPECT_EQ(ReadAll(ini), before);
  // The new content was written aside and thrown away: nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

}  // namespace
