// Pruning of the dated folders beside today's backup, and the deletion that never follows links.
#include <gtest/gtest.h>

#include <algorithm>

#include "Halvorin.h"
#include "LauncherTestSupport.h"

namespace {

using halvorin::EncodeDate;
using halvorin::THalvorin;
using namespace halvorin::test;

class Pruning : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPrograms(folder_);
    MakeFolder(parent_);
  }

  halvorin::TLauncherContext Context(const std::vector<std::string>& params) {
    return InstalledContext(
        folder_, params, [this] { return today_; }, boxes_);
  }

  // Prunes parent_ directly, as the launcher does after a backup on 14 November 2009.
  void Prune(const std::string& format, int32_t days) {
    THalvorin h(Context({}));
    h.DateFormat = format;
    h.Today = EncodeDate(2009, 11, 14);
    h.DestinationFolder = parent_ + "\\";
    h.Days = days;
    h.PruneDateFolders();
  }

  // Prunes as Prune does, with the debug log written to log_; returns its lines.
  std::vector<std::string> PruneWithLog(const std::string& format, int32_t days) {
    THalvorin h(Context({}));
    h.DateFormat = format;
    h.Today = EncodeDate(2009, 11, 14);
    h.DestinationFolder = parent_ + "\\";
    h.Days = days;
    WriteText(log_, "");
    h.DebugFileName = log_;
    h.DebugOn = true;
    h.PruneDateFolders();
    return Lines(ReadText(log_).value_or(""));
  }

  void Folders(std::initializer_list<const char*> names) {
    for (const char* name : names) MakeFolder(parent_ + "\\" + name);
  }
  bool Has(const std::string& name) const { return Exists(parent_ + "\\" + name); }

  TempFolder folder_;
  std::string parent_ = folder_ / "Backups";
  std::string log_ = folder_ / "prune.log";
  halvorin::TDateTime today_ = EncodeDate(2009, 11, 14);
  std::vector<std::string> boxes_;
};

std::wstring Wide(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                      wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// Whether a search of folder lists an entry of exactly that name: names that the system's path
// rules change cannot be tested by path.
bool Listed(const std::string& folder, const std::wstring& name) {
  WIN32_FIND_DATAW entry;
  HANDLE raw = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &entry);
  if (raw == INVALID_HANDLE_VALUE) return false;
  tbase::FindHandle search(raw);
  do {
    if (name == entry.cFileName) return true;
  } while (FindNextFileW(raw, &entry));
  return false;
}

// A folder whose name Windows would not let one create (a backslash in it, or dots and blanks
// that the path rules drop), made on the host side of the prefix's drive.
bool MakeHostFolder(const std::string& folder, const std::string& name) {
  const std::string unixFolder = UnixName(folder);
  if (unixFolder.empty()) return false;
  if (!RunUnix("Z:\\bin\\mkdir \"" + unixFolder + "/" + name + "\"")) return false;
  return WaitFor([&] { return Listed(folder, Wide(name)); });
}

bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line == text; });
}

TEST_F(Pruning, KeepsTheMostRecentDatesWhateverTheirFolderCount) {
  Folders({"2009-11-14", "2009-11-13 (2)", "2009-11-13", "2009-11-10", "temp"});
  WriteText(parent_ + "\\2009-11-10\\hive.reg", "old backup");
  WriteText(folder_ / "KORLU.INI", "[KORLU]\r\nDateFormat=yyyy-mm-dd\r\n");
  const std::string log = folder_ / "run.log";
  THalvorin h(Context({parent_ + "\\#date#", "/alwayscreate", "/days:2", "/debug:" + log}));
  EXPECT_EQ(h.Run(), 0u);

  EXPECT_TRUE(Has("2009-11-14"));
  EXPECT_TRUE(Has("2009-11-13 (2)"));
  EXPECT_TRUE(Has("2009-11-13"));
  EXPECT_FALSE(Has("2009-11-10"));
  EXPECT_TRUE(Has("temp"));

  const std::string p = Lower(parent_ + "\\");
  std::vector<std::string> lines = Lines(ReadText(log).value_or(""));
  const auto from = std::find(lines.begin(), lines.end(), "KORLU returned with DosExitCode=0");
  ASSERT_NE(from, lines.end());
  const std::vector<std::string> expected = {
      "KORLU returned with DosExitCode=0",
      "",
      "Creating list of folders in " + p + " ...",
      "[1] 2009-11-10",
      "[2] 2009-11-13",
      "[3] 2009-11-13 (2)",
      "[4] 2009-11-14",
      "[5] temp",
      "",
      "Enumerating date strings and creating date folder list ...",
      "[1] Added folder: 2009-11-14",
      "[2] Added folder: 2009-11-13 (2)",
      "[3] Added folder: 2009-11-13",
      "[4] Added folder: 2009-11-10",
      "",
      "Enumerating list and deleting folders ...",
      "[1/1] Folder name: 2009-11-14",
      "  Nothing to do",
      "[2/2] Folder name: 2009-11-13 (2)",
      "  Nothing to do",
      "[3/2] Folder name: 2009-11-13",
      "  Nothing to do",
      "[4/3] Folder name: 2009-11-10",
      "  Deleting folder " + p + "2009-11-10 ...",
      "  ... success",
      "",
      "HALVORIN finished",
  };
  EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected);
}

// Names whose year has two digits, or none, stand for more than one day: each is read as the day
// nearest to today that it can stand for, and a day after today is never pruned.
TEST_F(Pruning, NamesWithoutTheFullYearAreReadAsTheNearestDay) {
  struct Case {
    const char* format;
    std::vector<const char*> kept;
    std::vector<const char*> deleted;
    uint32_t exitCode = 0;
  } const cases[] = {
      {"yymmdd",
       // today; two weeks ahead; a year ahead less a day; 1 January 2076, nearer than 1976; tomorrow
       {"261217", "270101", "271216", "760101", "261218"},
       // yesterday; 1999, nearer than 2099; 1977, nearer than 2077
       {"261216", "991231", "770101 b"}},
      {"ddmm",
       // today; two weeks ahead; 17 June, 182 days ahead and 183 back; tomorrow; 29 February, no day
       // within a year
       {"1712", "0101", "1706", "1812", "2902"},
       // 18 June is 182 days back and 183 ahead
       {"1612", "1806", "0112"}},
      {"yyyy-mm-dd", {"2026-12-17", "2027-01-01", "2026-12-18"}, {"2026-12-16", "1927-01-01", "2025-12-18"}},
      // No date text tells the folders apart: nothing is started or deleted.
      {"''", {"261216", "old", "2026-12-16"}, {}, 1},
  };
  today_ = EncodeDate(2026, 12, 17);
  for (const Case& c : cases) {
    RemoveTree(parent_);
    MakeFolder(parent_);
    for (const auto* names : {&c.kept, &c.deleted}) {
      for (const char* name : *names) MakeFolder(parent_ + "\\" + name);
    }
    DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
    WriteText(folder_ / "KORLU.INI", std::string("[KORLU]\r\nDateFormat=") + c.format + "\r\n");
    THalvorin h(Context({parent_ + "\\#date#", "/alwayscreate", "/days:1"}));
    EXPECT_EQ(h.Run(), c.exitCode) << c.format;
    for (const char* name : c.kept) EXPECT_TRUE(Has(name)) << c.format << ": " << name;
    for (const char* name : c.deleted) EXPECT_FALSE(Has(name)) << c.format << ": " << name;
    EXPECT_EQ(Exists(folder_ / "KORLU-COMMANDLINE.TXT"), c.exitCode == 0) << c.format;
  }
}

TEST_F(Pruning, ThirtyOneDatesLoseOnlyTheOldest) {
  for (int i = 0; i < 31; ++i) {
    MakeFolder(parent_ + "\\" + halvorin::FormatDateTime("yyyy-mm-dd", EncodeDate(2009, 11, 14) - 3 * i, {}));
  }
  Prune("yyyy-mm-dd", 30);
  EXPECT_FALSE(Has("2009-08-16"));  // 90 days before the newest
  EXPECT_TRUE(Has("2009-08-19"));
  EXPECT_TRUE(Has("2009-11-14"));
}

TEST_F(Pruning, MatchesWithoutRegardToCaseAndNeverTouchesOtherOrFutureNames) {
  Folders({"14-NOV-2009", "13-nov-2009", "12-Nov-2009x", "11-nov-20091", "15-nov-2009", "notes"});
  Prune("dd-mmm-yyyy", 1);
  EXPECT_TRUE(Has("14-NOV-2009"));
  EXPECT_FALSE(Has("13-nov-2009"));
  EXPECT_FALSE(Has("12-Nov-2009x"));
  EXPECT_TRUE(Has("11-nov-20091"));
  EXPECT_TRUE(Has("15-nov-2009"));
  EXPECT_TRUE(Has("notes"));
}

TEST_F(Pruning, RemovesNestedReadOnlyHiddenAndSystemFiles) {
  Folders({"2009-11-14", "2009-11-01"});
  const std::string old = parent_ + "\\2009-11-01";
  MakeFolder(old + "\\sub");
  MakeFolder(old + "\\sub\\deeper");
  const DWORD stubborn = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const std::string& file : {old + "\\top.reg", old + "\\sub\\a.reg", old + "\\sub\\deeper\\b.reg"}) {
    WriteText(file, "hive");
    SetFileAttributesA(file.c_str(), stubborn);
  }
  SetFileAttributesA((old + "\\sub\\deeper").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  Prune("yyyy-mm-dd", 1);
  EXPECT_FALSE(Has("2009-11-01"));
  EXPECT_TRUE(Has("2009-11-14"));
}

TEST_F(Pruning, LinksInsideAnOldFolderLeaveTheirTargetsAlone) {
  Folders({"2009-11-14", "2009-11-01"});
  const std::string elsewhere = folder_ / "elsewhere";
  const std::string empty = folder_ / "empty-elsewhere";
  MakeFolder(elsewhere);
  MakeFolder(elsewhere + "\\inner");
  MakeFolder(empty);
  WriteText(elsewhere + "\\precious.txt", "keep me");
  WriteText(elsewhere + "\\inner\\also.txt", "keep me too");
  const std::string old = parent_ + "\\2009-11-01";
  MakeFolder(old + "\\sub");
  WriteText(old + "\\sub\\hive.reg", "old");
  ASSERT_TRUE(MakeFolderLink(old + "\\link", elsewhere));
  ASSERT_TRUE(MakeFolderLink(old + "\\sub\\deep-link", elsewhere));
  ASSERT_TRUE(MakeFolderLink(old + "\\empty-link", empty));

  Prune("yyyy-mm-dd", 1);

  EXPECT_EQ(ReadText(elsewhere + "\\precious.txt"), "keep me");
  EXPECT_EQ(ReadText(elsewhere + "\\inner\\also.txt"), "keep me too");
  EXPECT_TRUE(Exists(empty));
  // What the links did not protect is gone; Wine cannot delete a link itself, so there the
  // links, and the folders holding them, stay.
  EXPECT_FALSE(Exists(old + "\\sub\\hive.reg"));
  if (!RunningUnderWine()) {
    // Windows deletes the links themselves, so nothing of the old folder is left.
    EXPECT_FALSE(Exists(old + "\\link"));
    EXPECT_FALSE(Exists(old + "\\sub\\deep-link"));
    EXPECT_FALSE(Exists(old + "\\empty-link"));
    EXPECT_FALSE(Exists(old));
  }
}

TEST_F(Pruning, ADatedFolderThatIsALinkIsNotEmptied) {
  Folders({"2009-11-14"});
  const std::string elsewhere = folder_ / "elsewhere";
  MakeFolder(elsewhere);
  MakeFolder(elsewhere + "\\inner");
  WriteText(elsewhere + "\\precious.txt", "keep me");
  ASSERT_TRUE(MakeFolderLink(parent_ + "\\2009-11-01", elsewhere));

  Prune("yyyy-mm-dd", 1);

  EXPECT_EQ(ReadText(elsewhere + "\\precious.txt"), "keep me");
  EXPECT_TRUE(Exists(elsewhere + "\\inner"));
  // Windows deletes the link itself; Wine cannot.
  if (!RunningUnderWine()) {
    EXPECT_FALSE(Exists(parent_ + "\\2009-11-01"));
  }
}

TEST_F(Pruning, ASettingsFileSavedAsUtf8StillGivesTheDateFormat) {
  // Notepad's "UTF-8": a mark, then the date format, whose literal text is converted to ANSI.
  WriteText(folder_ / "KORLU.INI", "\xEF\xBB\xBF[KORLU]\r\nDateFormat='B\xC3\xBCro' yyyy-mm-dd\r\n");
  Folders({"B\xFCro 2009-11-14", "B\xFCro 2009-11-10", "2009-11-10"});
  THalvorin h(Context({parent_ + "\\#date#", "/alwayscreate", "/days:1"}));
  EXPECT_EQ(h.Run(), 0u);
  EXPECT_EQ(h.DateFormat, "'B\xFCro' yyyy-mm-dd");
  EXPECT_TRUE(Has("B\xFCro 2009-11-14"));
  EXPECT_FALSE(Has("B\xFCro 2009-11-10"));
  EXPECT_TRUE(Has("2009-11-10"));
}

TEST_F(Pruning, NamesThatTheCodePageTurnsIntoPathsAreNeverFollowed) {
  // "2000-01-01＼．．＼．．＼victim": the system's conversion to the code page makes it
  // "2000-01-01\..\..\victim", a dated folder whose deletion would empty the folder two levels up.
  const std::wstring climbing = L"2000-01-01\xFF3C\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3Cvictim";
  Folders({"2009-11-14", "2009-11-01"});
  ASSERT_TRUE(CreateDirectoryW((Wide(parent_) + L"\\" + climbing).c_str(), nullptr));
  const std::string old = parent_ + "\\2009-11-01";
  // Inside an old folder: "．．＼．．＼inner" would name a folder beside the backup folder.
  ASSERT_TRUE(CreateDirectoryW((Wide(old) + L"\\\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3Cinner").c_str(), nullptr));
  WriteText(old + "\\hive.reg", "old");
  // A name the code page cannot hold, but which leads nowhere, stays too.
  ASSERT_TRUE(CreateDirectoryW((Wide(old) + L"\\\x0141\x00F3"
                                            L"d\x017A")
                                   .c_str(),
                               nullptr));
  for (const char* victim : {"victim", "inner"}) {
    MakeFolder(folder_ / victim);
    WriteText(folder_ / victim + "\\precious.txt", "keep me");
  }

  const std::vector<std::string> log = PruneWithLog("yyyy-mm-dd", 1);

  EXPECT_EQ(ReadText(folder_ / "victim\\precious.txt"), "keep me");
  EXPECT_EQ(ReadText(folder_ / "inner\\precious.txt"), "keep me");
  EXPECT_TRUE(Listed(parent_, climbing));
  EXPECT_TRUE(Has("2009-11-14"));
  // The old folder lost what could be deleted and stays with what could not.
  EXPECT_FALSE(Exists(old + "\\hive.reg"));
  EXPECT_TRUE(Has("2009-11-01"));
  const std::string reason = ": the code page cannot hold its name exactly";
  EXPECT_TRUE(Logged(log, "Skipped 2000-01-01???????victim" + reason)) << ReadText(log_).value_or("");
  EXPECT_TRUE(Logged(log, "  Skipped " + old + "\\??????inner" + reason)) << ReadText(log_).value_or("");
  EXPECT_TRUE(Logged(log, "  Skipped " + old +
                              "\\?\xF3"
                              "d?" +
                              reason))
      << ReadText(log_).value_or("");
  EXPECT_TRUE(Logged(log, "  ... failure"));
}

TEST_F(Pruning, NamesThatAreNoPlainNamesInTheirFolderAreNeverFollowed) {
  if (!RunningUnderWine()) GTEST_SKIP() << "Windows does not let such names be made";
  Folders({"2009-11-14", "2009-11-01"});
  WriteText(parent_ + "\\2009-11-14\\hive.reg", "today");
  MakeFolder(folder_ / "victim");
  WriteText(folder_ / "victim\\precious.txt", "keep me");
  // A backslash in a folder's own name, beside the backups and inside an old one.
  ASSERT_TRUE(MakeHostFolder(parent_, "2000-01-01\\..\\..\\victim"));
  const std::string old = parent_ + "\\2009-11-01";
  ASSERT_TRUE(MakeHostFolder(old, "..\\..\\victim"));
  // The path rules drop the blank and the dots at the end: "old\.. " is the backup folder itself,
  // and "old\..." the old folder, which the deletion would enter again and again.
  ASSERT_TRUE(MakeHostFolder(old, ".. "));
  ASSERT_TRUE(MakeHostFolder(old, "..."));

  const std::vector<std::string> log = PruneWithLog("yyyy-mm-dd", 1);

  EXPECT_EQ(ReadText(folder_ / "victim\\precious.txt"), "keep me");
  EXPECT_EQ(ReadText(parent_ + "\\2009-11-14\\hive.reg"), "today");
  EXPECT_TRUE(Listed(parent_, L"2000-01-01\\..\\..\\victim"));
  for (const wchar_t* name : {L"..\\..\\victim", L".. ", L"..."}) EXPECT_TRUE(Listed(old, name));
  const std::string text = ReadText(log_).value_or("");
  EXPECT_TRUE(Logged(log, "Skipped 2000-01-01\\..\\..\\victim: its name holds \\, /, :, * or ?")) << text;
  EXPECT_TRUE(Logged(log, "  Skipped " + old + "\\..\\..\\victim: its name holds \\, /, :, * or ?")) << text;
  EXPECT_TRUE(Logged(log, "  Skipped " + old + "\\.. : its path leads out of its folder")) << text;
  EXPECT_TRUE(Logged(log, "  Skipped " + old + "\\...: its path leads out of its folder")) << text;
}

TEST_F(Pruning, DeleteFolderTreeTakesATrailingBackslashAndFolderExistsSeesOnlyFolders) {
  const std::string folder = parent_ + "\\2009-11-01";
  MakeFolder(folder);
  MakeFolder(folder + "\\sub");
  WriteText(folder + "\\sub\\a.reg", "hive");
  THalvorin(Context({})).DeleteFolderTree(folder + "\\");
  EXPECT_FALSE(THalvorin::FolderExists(folder));
  EXPECT_FALSE(THalvorin::FolderExists(folder + "\\"));
  EXPECT_TRUE(THalvorin::FolderExists(parent_ + "\\\\"));
  WriteText(parent_ + "\\file", "");
  EXPECT_FALSE(THalvorin::FolderExists(parent_ + "\\file"));
}

TEST_F(Pruning, ParentWithoutSubfoldersGivesOnlyTheHeaders) {
  WriteText(folder_ / "KORLU.INI", "[KORLU]\r\nDateFormat=yyyy-mm-dd\r\n");
  WriteText(parent_ + "\\2009-11-01", "a file");
  const std::string log = folder_ / "run.log";
  THalvorin h(Context({parent_ + "\\#date#", "/debug:" + log}));
  EXPECT_EQ(h.Run(), 0u);
  std::vector<std::string> lines = Lines(ReadText(log).value_or(""));
  const auto from = std::find(lines.begin(), lines.end(), "KORLU returned with DosExitCode=0");
  ASSERT_NE(from, lines.end());
  const std::vector<std::string> expected = {
      "KORLU returned with DosExitCode=0",
      "",
      "Creating list of folders in " + Lower(parent_) + "\\ ...",
      "",
      "Enumerating date strings and creating date folder list ...",
      "",
      "Enumerating list and deleting folders ...",
      "",
      "HALVORIN finished",
  };
  EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected);
  EXPECT_TRUE(Exists(parent_ + "\\2009-11-01"));
}

}  // namespace
