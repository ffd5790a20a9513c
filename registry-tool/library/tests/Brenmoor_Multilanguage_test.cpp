// The translation service over a language folder made by each test.
#include "Brenmoor_Multilanguage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Brenmoor_ThreadSafeINI.h"
#include "IniTestFiles.h"
#include "handleowners.h"

namespace {

using kx::TMultiLang;
using kx::TStrings;
using kx::initest::Bytes;
using kx::initest::TestFolder;

// Output begins with the two bytes 0xFF, 0xFE, followed by each wchar_t written low byte first, so
// L"Hi" becomes FF FE 48 00 69 00. Only the low 16 bits of each character are kept.
std::vector<uint8_t> Utf16Le(const std::wstring& text) {
  std::vector<uint8_t> out{0xFF, 0xFE};
  for (wchar_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Uses a fresh list, because GetLanguageNames appends to the list it is given rather than
// replacing it.
TStrings Names(TMultiLang& lang) {
  TStrings names;
  lang.GetLanguageNames(names);
  return names;
}

class HeldOpen {
 public:
  // Share mode 0 opens the file exclusively, so any other open of it fails for as long as this
  // handle lives.
  explicit HeldOpen(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  bool valid() const { return handle_.valid(); }

 private:
  tbase::FileHandle handle_;
};

// A language folder with two languages and every kind of entry that is no language.
class LanguageFolder : public ::testing::Test {
 protected:
  // Of all the entries written here, only English.lng and Deutsch.lng are visible files in the
  // folder root that have a .lng extension and a section header. The hidden file, the system file,
  // the long extension, the .txt file, the file with no header, the directory and the subfolder
  // file are all expected to be skipped. English.lng has spaces around its LHELLO value and a
  // second section, [Other].
  void SetUp() override {
    folder.WriteBytes(L"English.lng", Utf16Le(L"[English]\r\nLHELLO = Hello there \r\nLBYE=Bye\r\n[Other]\r\n"
                                              L"LOTHER=only here\r\n"));
    folder.WriteText(L"Deutsch.lng",
                     "\xEF\xBB\xBF; comment\r\n[Deutsch]\r\nLHELLO=Gr\xC3\xBC\xC3\x9F"
                     "e\r\n");
    folder.WriteText(L"hidden.lng", "[Hidden]\r\n");
    SetFileAttributesW(folder.Path(L"hidden.lng").c_str(), FILE_ATTRIBUTE_HIDDEN);
    folder.WriteText(L"system.lng", "[System]\r\n");
    SetFileAttributesW(folder.Path(L"system.lng").c_str(), FILE_ATTRIBUTE_SYSTEM);
    folder.WriteText(L"x.lngx", "[Long Extension]\r\n");
    folder.WriteText(L"readme.txt", "[Readme]\r\n");
    folder.WriteText(L"nosection.lng", "LHELLO=no header\r\n");
    std::filesystem::create_directory(folder.Root() / "folder.lng");
    std::filesystem::create_directory(folder.Root() / "sub");
    folder.WriteText(L"sub\\Inner.lng", "[Inner]\r\n");
  }
  // Resets both marked files to normal attributes. TearDown runs before the TestFolder member is
  // destroyed.
  void TearDown() override {
    SetFileAttributesW(folder.Path(L"hidden.lng").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(folder.Path(L"system.lng").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TestFolder folder;
};

TEST_F(LanguageFolder, ListsOnlyVisibleLanguageFilesOfTheFolderItself) {
  TMultiLang lang(folder.Folder());
  // Wine returns names sorted.
  EXPECT_EQ(Names(lang), (TStrings{L"Deutsch", L"English"}));
  // Existing entries stay in front, and the names are appended after them.
  TStrings list{L"kept"};
  lang.GetLanguageNames(list);
  EXPECT_EQ(list, (TStrings{L"kept", L"Deutsch", L"English"}));
  // Created once: a file added later is not listed.
  folder.WriteText(L"Later.lng", "[Later]\r\n");
  // The list is built in the constructor, so Later.lng does not show up.
  EXPECT_EQ(Names(lang).size(), 2u);
}

TEST_F(LanguageFolder, NothingIsCurrentUntilASelectionSucceeds) {
  TMultiLang lang(folder.Path(L""));
  EXPECT_EQ(lang.GetLanguageName(), L"");
  // Before any selection, the file path is only the folder.
  EXPECT_EQ(lang.GetLanguageFilePath(), folder.Folder());
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
  // Name matching is case-sensitive, so "english" selects nothing and lookups still fail.
  lang.SelectLanguageByName(L"english");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
  lang.SelectLanguageByName(L"English");
  EXPECT_EQ(lang.GetLanguageName(), L"English");
  EXPECT_EQ(lang.GetLanguageFilePath(), folder.Path(L"English.lng"));
  // Spaces around the value are trimmed: " Hello there " gives "Hello there".
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Hello there");
  // A failed selection leaves the current one.
  lang.SelectLanguageByName(L"Klingon");
  lang.SelectLanguageByFile(L"Klingon.lng");
  EXPECT_EQ(lang.GetLanguageName(), L"English");
}

TEST_F(LanguageFolder, SelectionByFileTakesTheFileNamePartAndLetterCaseCounts) {
  TMultiLang lang(folder.Folder());
  // Only the file-name part counts. The directory and drive are dropped, and the file is looked up
  // in the folder given to the constructor; the drive-relative form "C:English.lng" below behaves
  // the same way.
  lang.SelectLanguageByFile(L"D:\\Elsewhere\\Deutsch.lng");
  EXPECT_EQ(lang.GetLanguageName(), L"Deutsch");
  EXPECT_EQ(lang.Translate(L"LHELLO"),
            L"Gr\xFC\xDF"
            L"e");
  lang.SelectLanguageByFile(L"C:English.lng");
  EXPECT_EQ(lang.GetLanguageName(), L"English");
  // The upper-case name does not match, and neither do the non-language files that follow, so
  // English stays selected.
  lang.SelectLanguageByFile(L"C:\\x\\DEUTSCH.LNG");
  EXPECT_EQ(lang.GetLanguageName(), L"English");
  lang.SelectLanguageByFile(L"x.lngx");
  lang.SelectLanguageByFile(L"nosection.lng");
  EXPECT_EQ(lang.GetLanguageName(), L"English");
}

TEST_F(LanguageFolder, LookupsReadTheLanguagesOwnSection) {
  TMultiLang lang(folder.Folder());
  lang.SelectLanguageByName(L"English");
  // Keys ignore letter case, but only the section named after the language is searched, so LOTHER
  // in [Other] is not found.
  EXPECT_EQ(lang.Translate(L"lbye"), L"Bye");
  EXPECT_EQ(lang.Translate(L"LMISSING"), L"Word Not Found");
  EXPECT_EQ(lang.Translate(L"LOTHER"), L"Word Not Found");
  // The display name's section given again, in any letter case: the later one holds the texts.
  folder.WriteBytes(L"English.lng", Utf16Le(L"[English]\r\nLHELLO=first\r\n[ENGLISH]\r\nLHELLO=second\r\n"));
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"second");
  EXPECT_EQ(lang.Translate(L"LBYE"), L"Word Not Found");
}

TEST_F(LanguageFolder, EveryLookupSeesTheFileAsItIsNow) {
  TMultiLang lang(folder.Folder());
  lang.SelectLanguageByName(L"English");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Hello there");
  // Nothing is cached: a rewrite is seen on the next lookup. Removing the file, or putting a
  // directory in its place, gives "Language Not Found" while the selection stays as it was.
  folder.WriteBytes(L"English.lng", Utf16Le(L"[English]\r\nLHELLO=Edited\r\n"));
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Edited");
  std::filesystem::remove(folder.Root() / "English.lng");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
  std::filesystem::create_directory(folder.Root() / "English.lng");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
}

TEST_F(LanguageFolder, AFileThatCannotBeOpenedGivesLanguageNotFound) {
  {
    // Locked while the folder is scanned: creation still succeeds, and the file is not offered.
    HeldOpen lock(folder.Path(L"Deutsch.lng"));
    ASSERT_TRUE(lock.valid());
    TMultiLang lang(folder.Folder());
    EXPECT_EQ(Names(lang), (TStrings{L"English"}));
  }
  TMultiLang lang(folder.Folder());
  lang.SelectLanguageByName(L"Deutsch");
  {
    // The same lock after a successful selection makes lookups fail only while it is held; once
    // the lock is released, the same call returns the text again.
    HeldOpen lock(folder.Path(L"Deutsch.lng"));
    ASSERT_TRUE(lock.valid());
    EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
  }
  EXPECT_EQ(lang.Translate(L"LHELLO"),
            L"Gr\xFC\xDF"
            L"e");
}

TEST(MultiLang, EmptyOrMissingFolderListsNothing) {
  TestFolder folder;
  // An empty folder and a folder that does not exist behave the same way: no names, no selection,
  // and every lookup fails.
  for (const std::wstring& path : {folder.Folder(), folder.Path(L"missing")}) {
    TMultiLang lang(path);
    EXPECT_TRUE(Names(lang).empty());
    lang.SelectLanguageByName(L"English");
    EXPECT_EQ(lang.GetLanguageName(), L"");
    EXPECT_EQ(lang.Translate(L"LHELLO"), L"Language Not Found");
  }
  TMultiLang lang(folder.Path(L"missing"));
  // GetFolder adds a trailing backslash to the constructor's path, while SetFolder keeps its
  // argument as given.
  EXPECT_EQ(lang.GetFolder(), folder.Path(L"missing") + L"\\");
  lang.SetFolder(L"C:\\other\\");
  EXPECT_EQ(lang.GetFolder(), L"C:\\other\\");
}

TEST(MultiLang, OfTwoFilesWithTheSameNameTheFirstEnumeratedIsSelected) {
  TestFolder folder;
  folder.WriteText(L"a.lng", "[English]\r\nLHELLO=from a\r\n");
  folder.WriteText(L"b.lng", "[English]\r\nLHELLO=from b\r\n");
  TMultiLang lang(folder.Folder());
  // Both files name their section English, so the name is listed twice. Selecting by name takes
  // a.lng, the one the test expects to be enumerated first, and only selecting by file reaches
  // b.lng.
  EXPECT_EQ(Names(lang), (TStrings{L"English", L"English"}));
  lang.SelectLanguageByName(L"English");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"from a");
  lang.SelectLanguageByFile(L"b.lng");
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"from b");
}

// Polls a flag until it is set or the time is up; the result says which.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  // The deadline is on the steady clock, so changes to the system time do not shorten or stretch
  // it; the flag is polled every millisecond.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!flag) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(MultiLang, TheLockIsHeldAcrossANestedLookup) {
  TestFolder folder;
  folder.WriteText(L"English.lng", "[English]\r\nLHELLO=Hello\r\n");
  TMultiLang lang(folder.Folder());
  lang.SelectLanguageByName(L"English");

  std::atomic<bool> aboutToTranslate{false}, done{false};
  std::wstring otherResult;
  // The main thread takes the lock before the other thread starts, so that thread's lookup can
  // only run after Unlock.
  lang.Lock();
  std::thread other([&] {
    aboutToTranslate = true;
    otherResult = lang.Translate(L"LHELLO");
    done = true;
  });
  // Without this the other thread could start only after the lock is gone, and a lock that does
  // not exclude anyone would pass.
  bool reached = WaitFor(aboutToTranslate, std::chrono::seconds(10));
  EXPECT_TRUE(reached) << "the other thread never got to its lookup";
  // The holder's own nested lookup goes through (the lock is re-entrant) ...
  EXPECT_EQ(lang.Translate(L"LHELLO"), L"Hello");
  // ... while the other thread's lookup waits for the lock for as long as it is held.
  if (reached) {
    // If done is still unset after 200 ms, the other thread is taken to be blocked on the lock.
    EXPECT_FALSE(WaitFor(done, std::chrono::milliseconds(200))) << "the lookup did not wait";
  }
  // The file is rewritten while the lock is held. The new text in the other thread's result then
  // shows that its read happened after the release.
  folder.WriteText(L"English.lng", "[English]\r\nLHELLO=Changed while held\r\n");
  lang.Unlock();
  EXPECT_TRUE(WaitFor(done, std::chrono::seconds(10))) << "the lookup did not finish after the release";
  other.join();
  EXPECT_EQ(otherResult, L"Changed while held");
}

TEST(MultiLang, ManyThreadsShareOneInstance) {
  TestFolder folder;
  folder.WriteText(L"English.lng", "[English]\r\nLA=a\r\nLB=b\r\n");
  TMultiLang lang(folder.Folder());
  lang.SelectLanguageByName(L"English");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads each do 50 lookups: odd t asks for LA and expects "a", even t asks for LB and
  // expects "b".
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (lang.Translate(t % 2 ? L"LA" : L"LB") != (t % 2 ? L"a" : L"b")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(BrenmoorSafeINI, ReadsThroughEitherKindOfIniFile) {
  TestFolder folder;
  folder.WriteBytes(L"a.ini", Utf16Le(L"[S]\r\nk=wide \x2603\r\n"));
  using kx::TIniReaderMode;
  // In both reader modes the section and key ignore letter case, and the wide character is
  // returned as written.
  EXPECT_EQ(kx::TBrenmoorSafeINI(folder.Path(L"a.ini"), TIniReaderMode::InMemory).ReadString(L"s", L"K", L"d"),
            L"wide \x2603");
  EXPECT_EQ(kx::TBrenmoorSafeINI(folder.Path(L"a.ini"), TIniReaderMode::Direct).ReadString(L"S", L"k", L"d"),
            L"wide \x2603");
  EXPECT_EQ(kx::TBrenmoorSafeINI(folder.Path(L"a.ini"), TIniReaderMode::InMemory).ReadString(L"S", L"missing", L"d"),
            L"d");
  // A mode value outside the two named ones makes the constructor throw fw::Exception.
  EXPECT_THROW(kx::TBrenmoorSafeINI(folder.Path(L"a.ini"), static_cast<TIniReaderMode>(2)), fw::Exception);

  // One reader shared by threads: every read rebuilds or uses the lazily built hash safely.
  std::string text = "[S]\r\n";
  for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  folder.WriteText(L"b.ini", text);
  kx::TBrenmoorSafeINI reader(folder.Path(L"b.ini"), TIniReaderMode::InMemory);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // i % 100 cycles through the keys k0 to k99, whose values equal their numbers; i = 137,
        // for example, reads k37 and expects "37".
        if (reader.ReadString(L"S", L"k" + std::to_wstring(i % 100), L"") != std::to_wstring(i % 100)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
