// The launcher's start, options, settings, date texts and launch, run in this process with a
// fixed date and message boxes that answer by themselves. KORLU.EXE is the test's stand-in.
#include "Halvorin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LauncherTestSupport.h"

namespace {

using halvorin::EncodeDate;
using halvorin::THalvorin;
using namespace halvorin::test;

// One message box that the launcher asked for, as the fixture's ShowMessageBox recorded it; type
// holds the style flags it was given, compared with MB_ICONERROR | MB_OK and the like.
struct Box {
  std::string text, caption;
  unsigned type;
};

// gtest builds a new fixture for each test, so each test has its own TempFolder, regional settings
// and recorded boxes. Files written into folder_ stay between the runs of one test, which is why
// tests delete KORLU-COMMANDLINE.TXT before a run whose start they check.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override { InstallPrograms(folder_); }

  // A launcher "installed" in the test's folder, on 14 November 2009.
  THalvorin Make(std::vector<std::string> params) {
    halvorin::TLauncherContext c;
    c.Params = {folder_ / "Halvorin.exe"};
    c.Params.insert(c.Params.end(), params.begin(), params.end());
    // Every run sees 14 November 2009, which each expected date text in these tests assumes, such
    // as "2009-11-14" or "14-11-2009".
    c.Today = [] { return EncodeDate(2009, 11, 14); };
    c.Regional = regional_;
    c.ShowMessageBox = [this](const std::string& text, const std::string& caption, unsigned type) {
      boxes_.push_back({text, caption, type});
      return answer_;
    };
    return THalvorin(std::move(c));
  }

  // A new launcher for every run, so nothing carries over between runs but the files in folder_.
  uint32_t Run(std::vector<std::string> params) { return Make(std::move(params)).Run(); }

  // The body takes whole settings lines, each ending in CRLF; the section header is added here.
  void WriteIni(const std::string& body) { WriteText(folder_ / "KORLU.INI", "[KORLU]\r\n" + body); }
  std::optional<std::string> KorluCommandLine() const { return ReadText(folder_ / "KORLU-COMMANDLINE.TXT"); }
  std::string LogPath() const { return folder_ / "run.log"; }
  // A missing log reads as no lines.
  std::vector<std::string> Log() const { return Lines(ReadText(LogPath()).value_or("")); }
  // The rest of the first line that begins with key; for the line "Days: 4" and key "Days: " that
  // is "4". A missing line gives "<missing>", so the comparison fails with a readable value.
  std::string LogValue(const std::string& key) const {
    for (const auto& line : Log()) {
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return "<missing>";
  }
  // A refused date format: one error box that quotes it as shown, nothing started, and logLine
  // last in the debug log.
  void ExpectFormatRefused(const std::string& format, const std::string& logLine) {
    EXPECT_FALSE(KorluCommandLine()) << format;
    ASSERT_EQ(boxes_.size(), 1u) << format;
    EXPECT_EQ(boxes_[0].caption, "Error!");
    EXPECT_EQ(boxes_[0].type, static_cast<unsigned>(MB_ICONERROR | MB_OK));
    EXPECT_NE(boxes_[0].text.find("\r\rDateFormat=" + format + "\r\r"), std::string::npos) << boxes_[0].text;
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), logLine) << format;
  }

  TempFolder folder_;
  halvorin::TFormatSettings regional_;
  std::vector<Box> boxes_;
  int answer_ = IDOK;
};

// What the log shows as DateFormat when KORLU.INI gives an empty one: the default regional short
// date, then the note.
const char kEmptyFormat[] = "m/d/yyyy (the regional short date format, which an empty DateFormat stands for)";

// The help box is compared as one whole text, lines joined by single CRs and paragraphs by two.
const char kHelp[] =
    "HALVORIN registry backup launcher\r\r"
    "Uses KORLU to create a registry backup, then if the name of the last folder in\r"
    "DestinationFolder begins with the current date deletes old folders which have\r"
    "the same date format from the parent folder, keeping only the most recent\r"
    "ones from the last 30 days where backups have been created (default), or\r"
    "the number of days specified by the /days:n switch.\r\r"
    "By default HALVORIN does not create a new backup if one already exists for\r"
    "the current day. Use the /alwayscreate switch to change this behavior and\r"
    "have the program always create a new backup.\r\r"
    "Syntax:\r\r"
    "HALVORIN DestinationFolder [sysreg] [curuser] [otherusers]\r"
    "[/noconfirmdelete] [/noprogresswindow] [/days:n] [/alwayscreate]";

// A question mark with a slash, a dash or nothing before it, in any position, shows the help
// alone, ends with 0 and starts no backup.
TEST_F(Launcher, QuestionMarkAnywhereShowsTheHelpAndStartsNothing) {
  const std::vector<std::string> cases[] = {{"?"}, {"/?"}, {"d:\\backup", "sysreg", "/?"}, {"d:\\backup", "-?"}};
  for (const auto& params : cases) {
    boxes_.clear();
    EXPECT_EQ(Run(params), 0u);
    ASSERT_EQ(boxes_.size(), 1u) << params.back();
    EXPECT_EQ(boxes_[0].text, kHelp);
    EXPECT_EQ(boxes_[0].caption, "Information");
    EXPECT_EQ(boxes_[0].type, static_cast<unsigned>(MB_ICONINFORMATION | MB_OK));
  }
  EXPECT_FALSE(KorluCommandLine());
}

// With Cancel the question is the only box; with OK the help follows. An empty first parameter
// counts as no destination even with other options after it.
TEST_F(Launcher, NoDestinationAsksWhetherToShowTheHelp) {
  const char question[] = "HALVORIN is a command line utility.\r\rClick \"OK\" for help on the program's options.";
  answer_ = IDCANCEL;
  EXPECT_EQ(Run({}), 0u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, question);
  EXPECT_EQ(boxes_[0].caption, "Information");
  EXPECT_EQ(boxes_[0].type, 0x31u);

  boxes_.clear();
  answer_ = IDOK;
  EXPECT_EQ(Run({"", "/days:3"}), 0u);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, question);
  EXPECT_EQ(boxes_[1].text, kHelp);
  EXPECT_FALSE(KorluCommandLine());
}

// Zero, negative, empty or non-numeric values fall back to 30, and so does "/days7" without the
// colon. The last /days wins, and an invalid last one brings back 30 although an earlier one was
// valid. "$A" reads as 10, " 12" after a dash and in upper case as 12, and a first parameter is
// read for /days too.
TEST_F(Launcher, DaysOption) {
  struct Case {
    std::vector<std::string> params;
    int32_t days;
  } const cases[] = {
      {{"d:\\b"}, 30},
      {{"d:\\b", "/days:0"}, 30},
      {{"d:\\b", "/days:abc"}, 30},
      {{"d:\\b", "/days:"}, 30},
      {{"d:\\b", "/days:-4"}, 30},
      {{"d:\\b", "/days:7", "/days:5"}, 5},
      {{"d:\\b", "/days:7", "/days:x"}, 30},
      {{"d:\\b", "/days:$A"}, 10},
      {{"d:\\b", "-DAYS: 12"}, 12},
      {{"/Days:3"}, 3},
      {{"d:\\b", "/days7"}, 30},
  };
  for (const auto& c : cases) {
    THalvorin h = Make(c.params);
    // ReadDaysOption fills Days without a run, so no files or boxes are involved.
    h.ReadDaysOption();
    EXPECT_EQ(h.Days, c.days) << c.params.back();
  }
}

// The search starts at the second parameter and ignores case; an /alwayscreate in the
// destination's place does not count.
TEST_F(Launcher, AlwaysCreateCountsFromTheSecondParameterInAnyCase) {
  EXPECT_TRUE(Make({"d:\\b", "/ALWAYSCREATE"}).IsParamPresent(2, "/alwayscreate"));
  EXPECT_TRUE(Make({"d:\\b", "x", "-AlwaysCreate"}).IsParamPresent(2, "-alwayscreate"));
  EXPECT_FALSE(Make({"/alwayscreate", "x"}).IsParamPresent(2, "/alwayscreate"));
}

TEST_F(Launcher, PathHelpers) {
  // Without a backslash the file name is appended, not replaced.
  EXPECT_EQ(THalvorin::ReplaceFileName("C:\\Tools\\Halvorin.exe", "KORLU.INI"), "C:\\Tools\\KORLU.INI");
  EXPECT_EQ(THalvorin::ReplaceFileName("Halvorin.exe", "KORLU.INI"), "Halvorin.exe\\KORLU.INI");
  // The length of what follows the last backslash; with no backslash, or a trailing one, it is 0.
  EXPECT_EQ(THalvorin::LastComponentLength("d:\\backup\\2009-11-14"), 10u);
  EXPECT_EQ(THalvorin::LastComponentLength("d:\\backup\\"), 0u);
  EXPECT_EQ(THalvorin::LastComponentLength("2009-11-14"), 0u);
  EXPECT_EQ(THalvorin::BoolToText(true), "TRUE");
  EXPECT_EQ(THalvorin::BoolToText(false), "FALSE");
}

// "-KORLU" goes before the last dot of the file name only: dots in folder names are passed over, a
// forward slash ends a folder name too, and a name without a dot gets the suffix at its end.
TEST_F(Launcher, KorluLogNameInsertsBeforeTheExtensionOfTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Logs\\run.log", "C:\\Logs\\run-KORLU.log"},
      {"C:\\logs.d\\run", "C:\\logs.d\\run-KORLU"},
      {"C:\\a.b\\c.d.txt", "C:\\a.b\\c.d-KORLU.txt"},
      {"run", "run-KORLU"},
      {"C:run.log", "C:run-KORLU.log"},
      {"C:\\x.y/run", "C:\\x.y/run-KORLU"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(THalvorin::KorluLogName(name), expected) << name;
}

// The last component must begin with the date text and then end or go on with a non-digit:
// "2009-11-14 (2)" counts, "2009-11-141" and "x2009-11-14" do not, and a dated folder higher up
// does not make "sub" dated. A bare date text with no backslash counts too.
TEST_F(Launcher, DestinationIsDateFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"d:\\backup\\2009-11-14", true},
      {"d:\\backup\\2009-11-14 (2)", true},
      {"d:\\backup\\2009-11-14 evening", true},
      {"d:\\backup\\2009-11-141", false},
      {"d:\\backup\\2009-11-1", false},
      {"d:\\backup\\x2009-11-14", false},
      {"d:\\2009-11-14\\sub", false},
      {"2009-11-14", true},
      {"2009-11-140", false},
  };
  THalvorin h = Make({"x"});
  // Set by hand, so the test needs no settings file and no run.
  h.CurrentDateString = "2009-11-14";
  for (const auto& [folder, dated] : cases) {
    h.DestinationFolder = folder;
    EXPECT_EQ(h.DestinationIsDateFolder(), dated) << folder;
  }
}

TEST_F(Launcher, DestinationDateTextIsLowerCasedWhileKorluGetsTheParameterAsWritten) {
  WriteIni("DateFormat=yyyy-mm-dd\r\n");
  WriteText(folder_ / "KORLU-EXITCODE.TXT", "3");
  EXPECT_EQ(Run({"D:\\Backup\\#Date#\\", "/debug:" + LogPath()}), 3u);
  EXPECT_EQ(LogValue("DestinationFolder: "), "d:\\backup\\2009-11-14");
  EXPECT_EQ(KorluCommandLine(),
            "\"" + (folder_ / "KORLU.EXE") + "\" D:\\Backup\\#Date#\\ /debug:" + folder_.Path() + "\\run-KORLU.log");
  // KORLU failed: the launcher ends at once, without pruning and without its last line.
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "KORLU returned with DosExitCode=3");
}

// A separator from KORLU.INI wins over the regional one, an empty one leaves the regional one, and
// a slash from either source becomes "-". Month names go into the date text lower-cased:
// "14-nov-2009".
TEST_F(Launcher, DateSeparatorAndFormatFromTheSettingsFile) {
  struct Case {
    const char* ini;
    char regional;
    const char* format;
    const char* separator;
    const char* dateText;
  } const cases[] = {
      {"DateFormat=dd/mm/yyyy\r\n", '/', "dd/mm/yyyy", "-", "14-11-2009"},
      {"DateFormat=dd/mm/yyyy\r\nDateSeparator=.\r\n", '/', "dd/mm/yyyy", ".", "14.11.2009"},
      {"DateFormat=dd/mm/yyyy\r\nDateSeparator=/\r\n", '.', "dd/mm/yyyy", "-", "14-11-2009"},
      {"DateFormat=dd/mm/yyyy\r\nDateSeparator=\r\n", '.', "dd/mm/yyyy", ".", "14.11.2009"},
      {"DateFormat=dd-mmm-yyyy\r\n", '/', "dd-mmm-yyyy", "-", "14-nov-2009"},
      {"", '/', "m/d/yyyy", "-", "11-14-2009"},
      // An empty format is the regional short date, as the formatter reads it, and the log says so.
      {"DateFormat=\r\n", '.', kEmptyFormat, ".", "11.14.2009"},
      {"DateFormat= \r\n", '/', kEmptyFormat, "-", "11-14-2009"},
  };
  for (const auto& c : cases) {
    WriteIni(c.ini);
    regional_.DateSeparator = c.regional;
    // The parent does not exist, so nothing can be pruned, and the run still ends with 0.
    THalvorin h = Make({folder_ / "no-such-parent\\x", "/debug:" + LogPath()});
    EXPECT_EQ(h.Run(), 0u);
    EXPECT_EQ(LogValue("DateFormat: "), c.format) << c.ini;
    EXPECT_EQ(LogValue("DateSeparator: "), c.separator) << c.ini;
    EXPECT_EQ(LogValue("CurrentDateString: "), c.dateText) << c.ini;
  }
}

// "current" does not begin with the date text, so no folder list is made and "old" is kept.
TEST_F(Launcher, EmptyDateFormatDoesNotMakeEveryDestinationDated) {
  WriteIni("DateFormat=\r\n");
  MakeFolder(folder_ / "parent");
  MakeFolder(folder_ / "parent\\old");
  EXPECT_EQ(Run({folder_ / "parent\\current", "/debug:" + LogPath()}), 0u);
  EXPECT_TRUE(KorluCommandLine());
  for (const auto& line : Log()) EXPECT_EQ(line.find("Creating list of folders"), std::string::npos) << line;
  EXPECT_TRUE(Exists(folder_ / "parent\\old"));
}

// Each case ends with 1, keeps "old" and starts nothing, with /alwayscreate and /days:1 given as
// well.
TEST_F(Launcher, ADateFormatThatGivesNoDateIsRefused) {
  // With an empty date text every folder whose name begins with no digit passes for today's
  // backup, and every destination for a dated folder.
  struct Case {
    const char* ini;
    const char* regionalShortDate;
    const char* format;  // as the box shows it
  } const cases[] = {
      {"DateFormat=''\r\n", "m/d/yyyy", "''"},
      {"DateFormat=\"\"\r\n", "m/d/yyyy", "\"\""},
      {"DateFormat=\r\n", "", " (the regional short date format, which an empty DateFormat stands for)"},
      {"", "''", "''"},
  };
  const std::string parent = folder_ / "Backups";
  MakeFolder(parent);
  MakeFolder(parent + "\\old");
  for (const auto& c : cases) {
    WriteIni(c.ini);
    regional_.ShortDateFormat = c.regionalShortDate;
    boxes_.clear();
    EXPECT_EQ(Run({parent + "\\#date#", "/alwayscreate", "/days:1", "/debug:" + LogPath()}), 1u) << c.ini;
    EXPECT_TRUE(Exists(parent + "\\old")) << c.ini;
    ExpectFormatRefused(c.format, "The date format gives no date text; nothing started");
  }
}

// The folder column is what a first run would have named today's folder, lower-cased; "hhnn" gives
// "0000" because the fixed day has no time. The case "'   '" leaves no folder to make.
TEST_F(Launcher, ADateFormatThatNamesNoDayMonthOrYearIsRefused) {
  // Such a format gives today's folder the name of yesterday's: once that folder is there, no
  // run would ever start a backup again.
  struct Case {
    const char* format;
    const char* folder;  // the folder a first run would have left
  } const cases[] = {
      {"'Backup'", "backup"},     {"hhnn", "0000"}, {"'   '", ""},
      {"'Era 'g", "era "},  // the era name, the same for every day of this calendar
      {"'Week' ampm", "week am"}, {"/", "-"},
  };
  const std::string parent = folder_ / "Backups";
  for (const auto& c : cases) {
    // Each case starts from an empty parent holding only the folder of that case.
    tessatest::RemoveTree(parent);
    MakeFolder(parent);
    if (*c.folder != '\0') MakeFolder(parent + "\\" + c.folder);
    WriteIni(std::string("DateFormat=") + c.format + "\r\n");
    boxes_.clear();
    DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
    EXPECT_EQ(Run({parent + "\\#date#", "/debug:" + LogPath()}), 1u) << c.format;
    ExpectFormatRefused(c.format, "The date format names no day, month or year; nothing started");
  }
  // One part of the date is enough to tell today from yesterday, or this month from the last, where
  // no folder is pruned (how many days such names keep apart is checked for a dated folder).
  for (const char* format : {"dd", "ddd", "mmm", "yy", "'Backup' m", "c", "ddddd", "e", "'Backup-'dddd"}) {
    WriteIni(std::string("DateFormat=") + format + "\r\n");
    boxes_.clear();
    DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
    EXPECT_EQ(Run({parent + "\\#date#\\sub"}), 0u) << format;
    EXPECT_TRUE(KorluCommandLine()) << format;
    EXPECT_TRUE(boxes_.empty()) << format;
  }
}

// The pruning reads a name with the four-digit year as the latest day up to today that bears it,
// one without it as the nearest day: the names of the days from Days back (and without the year,
// Days ahead too) must differ, or an old folder is kept until it bears today's name.
TEST_F(Launcher, ADateFormatWhoseNamesComeBackAmongTheDaysKeptIsRefused) {
  // Without the four-digit year, 2 Days + 1 days in a row must differ: "dd" repeats after 28 days,
  // and 2 × 13 + 1 = 27 passes while 2 × 14 + 1 = 29 does not. "ddd" repeats after 7, so Days is
  // at most 3, "mm-dd" after 365, giving 182, and "yymmdd" after 36524, giving 18261. With it,
  // Days + 1 must differ: "dmyyyy" repeats after 276, giving 275, and "yyyy mmm" after 1, giving
  // 0.
  struct Case {
    const char* format;
    std::vector<std::string> options;
    const char* reason;  // why it is refused; null where it is accepted
    const char* log;     // the end of the refusal's log line
  } const cases[] = {
      {"dd", {"/days:13"}, nullptr, nullptr},
      {"dd", {"/days:14"}, "lacks the month and the year", "13 days, not 14"},
      {"dd", {"/alwayscreate"}, "lacks the month and the year", "13 days, not 30"},
      {"ddd", {"/days:3"}, nullptr, nullptr},
      {"ddd", {"/days:4"}, "lacks the day of the month, the month and the year", "3 days, not 4"},
      {"ddmm", {"/days:182"}, nullptr, nullptr},
      {"mm-dd", {"/days:183"}, "lacks the year", "182 days, not 183"},
      {"yymmdd", {"/days:18261"}, nullptr, nullptr},
      {"yymmdd", {"/days:18262"}, "lacks the first two digits of the year", "18261 days, not 18262"},
      {"yyyy mmm", {"/days:1"}, "lacks the day of the month", "0 days, not 1"},
      {"yyyy", {}, "lacks the day of the month and the month", "0 days, not 30"},
      // With the full year the days back are enough: 3 November follows 31 January as "3112009".
      {"dmyyyy", {"/days:275"}, nullptr, nullptr},
      {"dmyyyy", {"/days:276"}, "gives two days 276 days apart one name", "275 days, not 276"},
      {"yyyy-mm-dd", {"/days:2147483647"}, nullptr, nullptr},
      {"c", {}, nullptr, nullptr},
  };
  const std::string parent = folder_ / "Backups";
  MakeFolder(parent);
  MakeFolder(parent + "\\old");
  for (const auto& c : cases) {
    WriteIni(std::string("DateFormat=") + c.format + "\r\n");
    boxes_.clear();
    DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
    std::vector<std::string> params = {parent + "\\#date#", "/debug:" + LogPath()};
    params.insert(params.end(), c.options.begin(), c.options.end());
    const std::string label = std::string(c.format) + (c.options.empty() ? "" : " " + c.options[0]);
    if (c.reason == nullptr) {
      EXPECT_EQ(Run(params), 0u) << label;
      EXPECT_TRUE(KorluCommandLine()) << label;
      EXPECT_TRUE(boxes_.empty()) << label;
      continue;
    }
    EXPECT_EQ(Run(params), 1u) << label;
    ASSERT_EQ(boxes_.size(), 1u) << label;
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty()) << label;
    // Each refusal's log line ends with the most days the format keeps and the days asked for,
    // such as "13 days, not 30".
    const std::string tail = std::string(": it keeps at most ") + c.log + "; nothing started";
    EXPECT_TRUE(log.back().ends_with(tail)) << label << ": " << log.back();
    ExpectFormatRefused(c.format, log.back());
    EXPECT_NE(boxes_[0].text.find(std::string("because the date format ") + c.reason + ":\r\r"), std::string::npos)
        << boxes_[0].text;
    EXPECT_TRUE(Exists(parent + "\\old")) << label;
  }
}

// From 14 November 2009 the first two days that "dd" names alike are 1 February and 1 March 2010,
// 28 days apart, so the box offers /days:13.
TEST_F(Launcher, TheRefusalOfARepeatingNameShowsTwoDaysOfOneName) {
  WriteIni("DateFormat=dd\r\n");
  EXPECT_EQ(Run({folder_ / "Backups\\#date#", "/debug:" + LogPath()}), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  // From 14 November 2009 the first two such days lie in February 2010, which has 28 days.
  EXPECT_EQ(boxes_[0].text,
            "HALVORIN cannot tell its backup folders apart, because the date format lacks the month and the year:"
            "\r\rDateFormat=dd\r\r(from KORLU.INI, or the regional short date format when KORLU.INI gives none). "
            "It names 2010-03-01 as it names 2010-02-01, 28 days earlier: \"01\". With /days:30 an old folder would "
            "come to bear today's name and pass for today's backup, and no backup would be made. This format keeps "
            "at most 13 days (/days:13); with the day, the month and the four-digit year (such as yyyy-mm-dd) any "
            "number of days can be kept. Nothing was started or deleted.");
  // The last three lines: the destination lower-cased with "14" as today's text, the days asked
  // for, and the pair of days with what the format keeps.
  const std::vector<std::string> log = Log();
  const std::vector<std::string> tail = {
      "DestinationFolder: " + Lower(folder_ / "Backups\\14"), "Days: 30",
      "The date format names 2010-03-01 as it names 2010-02-01: it keeps at most 13 days, not 30; nothing started"};
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<ptrdiff_t>(tail.size()), log.end()), tail);
}

// Names that differ only in case are one name to the pruning and to the search for today's folder.
TEST_F(Launcher, RegionalNamesThatDifferOnlyInCaseAreOneName) {
  // That month's name now differs from another only in case, so two days 31 days apart share a
  // name. With the four-digit year, Days + 1 may reach 31: /days:30 passes and /days:31 is
  // refused.
  regional_.ShortMonthNames[1] = "JAN";
  WriteIni("DateFormat=dd mmm yyyy\r\n");
  const std::string destination = folder_ / "Backups\\#date#";
  EXPECT_EQ(Run({destination, "/days:30"}), 0u);
  EXPECT_TRUE(KorluCommandLine());
  boxes_.clear();
  EXPECT_EQ(Run({destination, "/days:31", "/debug:" + LogPath()}), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find("gives two days 31 days apart one name"), std::string::npos) << boxes_[0].text;
}

TEST_F(Launcher, TodaysFolderKeepsKorluFromRunningUnlessAlwaysCreate) {
  WriteIni("DateFormat=yyyy-mm-dd\r\n");
  const std::string parent = folder_ / "Backups";
  MakeFolder(parent);
  MakeFolder(parent + "\\2009-11-141");
  WriteText(parent + "\\2009-11-14", "a file, not a folder");
  EXPECT_EQ(Run({parent + "\\#date#"}), 0u);
  EXPECT_TRUE(KorluCommandLine()) << "no folder for today yet";

  DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
  // This folder counts as today's backup, so the next run starts nothing unless /alwayscreate is
  // given; #DATE# in upper case is replaced as well.
  MakeFolder(parent + "\\2009-11-14 evening");
  EXPECT_EQ(Run({parent + "\\#date#", "/debug:" + LogPath()}), 0u);
  EXPECT_FALSE(KorluCommandLine());
  // A run of KORLU that made today's folder and then failed leaves it too; the log says why
  // nothing was started.
  const std::vector<std::string> log = Log();
  const std::vector<std::string> tail = {
      "Days: 30", "", "Today's folder " + Lower(parent) + "\\2009-11-14 evening exists, no backup started", "",
      "HALVORIN finished"};
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<ptrdiff_t>(tail.size()), log.end()), tail);
  EXPECT_EQ(Run({parent + "\\#DATE#", "/ALWAYSCREATE"}), 0u);
  EXPECT_TRUE(KorluCommandLine());
}

// Runs only where the code page cannot hold kOutsideCodePage; the folder is made through its wide
// name so that its true name exists on disk.
TEST_F(Launcher, AFolderNameTheCodePageCannotHoldIsNoBackupOfToday) {
  if (tbase::SurvivesAnsi(kOutsideCodePage)) GTEST_SKIP() << "the code page of this system holds every letter";
  WriteIni("DateFormat=yyyy-mm-dd\r\n");
  const std::string parent = folder_ / "Backups";
  MakeFolder(parent);
  const std::wstring name = L"2009-11-14 " + kOutsideCodePage;
  MakeFolder(tbase::AnsiToWide(parent) + L"\\" + name);
  EXPECT_EQ(Run({parent + "\\#date#", "/debug:" + LogPath()}), 0u);
  EXPECT_TRUE(KorluCommandLine()) << "its look-alike name passed for a folder of today";
  const std::vector<std::string> log = Log();
  // The log names the skipped folder by its code-page form.
  const std::string skipped = "Skipped " + tbase::WideToAnsi(name) + ": the code page cannot hold its name exactly";
  EXPECT_NE(std::find(log.begin(), log.end(), skipped), log.end()) << skipped;

  DeleteFileA((folder_ / "KORLU-COMMANDLINE.TXT").c_str());
  MakeFolder(parent + "\\2009-11-14 evening");
  EXPECT_EQ(Run({parent + "\\#date#"}), 0u);
  EXPECT_FALSE(KorluCommandLine()) << "a name that the code page holds still counts";
}

// Without KORLU.EXE the run shows one error box, ends with 1, and the log ends with "... failure".
TEST_F(Launcher, MissingKorluFailsWithExitCodeOne) {
  DeleteFileA((folder_ / "KORLU.EXE").c_str());
  EXPECT_EQ(Run({folder_ / "dest", "/debug:" + LogPath()}), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Launch KORLU failed!");
  EXPECT_EQ(boxes_[0].caption, "Error!");
  EXPECT_EQ(boxes_[0].type, static_cast<unsigned>(MB_ICONERROR | MB_OK));
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "... failure");
}

// Parameters with blanks are quoted whole. The first /debug: is rewritten to KORLU's own log
// beside it, with the value alone quoted, while "-debug:" passes through quoted whole. The
// launcher's own log goes to the given path.
TEST_F(Launcher, CommandLineQuotesBlanksAndNamesKorlusOwnLog) {
  const std::string log = folder_ / "my logs\\run.log";
  MakeFolder(folder_ / "my logs");
  const std::string destination = folder_ / "My Backups\\#date#";
  EXPECT_EQ(Run({destination, "sysreg", "/debug:" + log, "-debug:" + log, "/noconfirmdelete"}), 0u);
  EXPECT_EQ(KorluCommandLine(), "\"" + (folder_ / "KORLU.EXE") + "\" \"" + destination + "\" sysreg /debug:\"" +
                                    folder_.Path() + "\\my logs\\run-KORLU.log\" \"-debug:" + log +
                                    "\" /noconfirmdelete");
  EXPECT_TRUE(ReadText(log));

  // A bare /debug passes unchanged and writes the launcher's log to HALVNDBG.TXT in its folder.
  EXPECT_EQ(Run({"d:\\b", "/debug", "-Debug"}), 0u);
  EXPECT_EQ(KorluCommandLine(), "\"" + (folder_ / "KORLU.EXE") + "\" d:\\b /debug -Debug");
  EXPECT_TRUE(ReadText(folder_ / "HALVNDBG.TXT"));
}

// The first /debug: file gets only the banner line and the last one gets the rest. Both /debug:
// parameters reach KORLU as the last log's KORLU name, and /days:4 between them passes unchanged.
TEST_F(Launcher, DebugLogOfARunWithoutPruning) {
  WriteIni("DateFormat=yyyy-mm-dd\r\n");
  const std::string first = folder_ / "first.log";
  EXPECT_EQ(Run({"D:\\Backup\\Plain", "/debug:" + first, "/days:4", "/debug:" + LogPath()}), 0u);
  EXPECT_EQ(Lines(ReadText(first).value_or("")), std::vector<std::string>{"HALVORIN registry backup launcher"});
  const std::string korlu = "\"" + (folder_ / "KORLU.EXE") + "\" D:\\Backup\\Plain /debug:" + folder_.Path() +
                            "\\run-KORLU.log /days:4 /debug:" + folder_.Path() + "\\run-KORLU.log";
  const std::vector<std::string> expected = {
      "HALVORIN registry backup launcher",
      "",
      "AlwaysCreate: FALSE",
      "DateFormat: yyyy-mm-dd",
      "DateSeparator: -",
      "CurrentDateString: 2009-11-14",
      "DestinationFolder: d:\\backup\\plain",
      "Days: 4",
      "",
      "Launching KORLU ...",
      "Command line: " + korlu,
      "KORLU returned with DosExitCode=0",
      "",
      "HALVORIN finished",
  };
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(KorluCommandLine(), korlu);
}

// A log that cannot be written does not stop the backup, and the run still ends with 0.
TEST_F(Launcher, UnwritableDebugLogIsIgnored) {
  EXPECT_EQ(Run({"d:\\b", "/debug:" + (folder_ / "no such folder\\run.log")}), 0u);
  EXPECT_TRUE(KorluCommandLine());
}

}  // namespace
