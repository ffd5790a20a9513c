// Halvorin run once a day, day after day, as a scheduled task runs it, with the stand-in making
// each day's backup folder. A date format that it accepts gets a backup on every day and keeps the
// folders of the most recent days; one whose names come back among the days that the pruning
// must tell apart is refused on every day. No run ends with 0 without starting a backup.
#include <gtest/gtest.h>

#include <algorithm>

#include "Halvorin.h"
#include "LauncherTestSupport.h"

namespace {

using halvorin::EncodeDate;
using halvorin::TDateTime;
using halvorin::THalvorin;
using namespace halvorin::test;

class DailyRuns : public ::testing::Test {
 protected:
  void SetUp() override { InstallPrograms(folder_); }

  // One run on day, as the task would start it; whether it started the stand-in. Wine under load
  // now and then fails to start a process at all ("Launch KORLU failed!", exit code 1, nothing
  // pruned); such a run is made again, as the task would run again, up to three times.
  uint32_t RunOn(TDateTime day, const std::vector<std::string>& params, bool& started) {
    const auto today = [day] { return day; };
    uint32_t code = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      DeleteFileA(korluCommandLine_.c_str());
      boxes_.clear();
      code = THalvorin(InstalledContext(folder_, params, today, boxes_)).Run();
      started = Exists(korluCommandLine_);
      if (started || boxes_ != std::vector<std::string>{"Launch KORLU failed!"}) break;
    }
    return code;
  }

  // The names of the folders in parent_, lower-cased and sorted.
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE raw = FindFirstFileA((parent_ + "\\*").c_str(), &entry);
    if (raw == INVALID_HANDLE_VALUE) return names;
    tbase::FindHandle search(raw);
    do {
      const std::string name = entry.cFileName;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..") {
        names.push_back(Lower(name));
      }
    } while (FindNextFileA(raw, &entry));
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Case {
    const char* format;
    int32_t days;  // 0: no /days, which keeps 30
    TDateTime first;
    int runs;
    const char* lacks;  // what the refusal says the format lacks; null where it is accepted
  };

  // Runs the launcher on runs days in a row from first. Before the first day an accepted format
  // has backups of the days it keeps already, a refused one of the day before; each day that it
  // starts the stand-in, that makes the day's folder. An assertion that fails ends the case.
  void RunDays(const Case& c) {
    SCOPED_TRACE(std::string(c.format) + " /days:" + std::to_string(c.days) + " from " +
                 halvorin::FormatDateTime("yyyy-mm-dd", c.first, {}));
    RemoveTree(parent_);
    MakeFolder(parent_);
    WriteText(folder_ / "KORLU.INI", std::string("[KORLU]\r\nDateFormat=") + c.format + "\r\n");
    const halvorin::TFormatSettings names;
    auto nameOf = [&](TDateTime day) { return halvorin::FormatDateTime(c.format, day, names); };
    const int kept = c.days == 0 ? 30 : c.days;
    const TDateTime history = c.lacks == nullptr ? c.first - kept : c.first - 1;
    for (TDateTime day = history; day < c.first; day += 1) MakeFolder(parent_ + "\\" + nameOf(day));
    const std::vector<std::string> before = Folders();
    std::vector<std::string> params = {parent_ + "\\#date#"};
    if (c.days != 0) params.push_back("/days:" + std::to_string(c.days));
    std::string notRefused;
    for (int run = 0; run < c.runs; ++run) {
      const TDateTime today = c.first + run;
      const std::string day = halvorin::FormatDateTime("yyyy-mm-dd", today, names);
      SCOPED_TRACE(day);
      WriteText(folder_ / "KORLU-MAKEFOLDER.TXT", parent_ + "\\" + nameOf(today));
      bool started = false;
      const uint32_t code = RunOn(today, params, started);
      ASSERT_TRUE(started || code != 0) << "no backup, and the run ended with 0";
      if (c.lacks != nullptr) {
        // Refused: nothing started, nothing deleted, and the box says what the format lacks. Told
        // after the last day, so that a run that ends with 0 and no backup shows first.
        const bool refused =
            code == 1 && Folders() == before && boxes_.size() == 1 &&
            boxes_[0].find(std::string("because the date format lacks ") + c.lacks + ":") != std::string::npos;
        if (!refused && notRefused.empty()) {
          notRefused = day + ": exit code " + std::to_string(code) +
                       (boxes_.empty() ? std::string(", no box") : ", box: " + boxes_[0]);
        }
        continue;
      }
      // The folders of the kept days are there, and no other.
      ASSERT_EQ(code, 0u) << (boxes_.empty() ? std::string("no box") : boxes_[0]);
      ASSERT_TRUE(started);
      std::vector<std::string> expected;
      for (TDateTime d = today - (kept - 1); d <= today; d += 1) expected.push_back(Lower(nameOf(d)));
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(Folders(), expected);
    }
    EXPECT_EQ(notRefused, "") << "the first day not refused";
  }

  TempFolder folder_;
  std::string parent_ = folder_ / "Backups";
  std::string korluCommandLine_ = folder_ / "KORLU-COMMANDLINE.TXT";
  std::vector<std::string> boxes_;
};

// From 1 November 2027, long enough to reach the day on which a folder of an earlier week, month
// or year would bear today's name.
TEST_F(DailyRuns, AFormatWhoseNamesComeBackAmongTheKeptDaysIsRefusedOnEveryDay) {
  const TDateTime first = EncodeDate(2027, 11, 1);
  const Case cases[] = {
      {"dd", 0, first, 40, "the month and the year"},
      {"dddd", 5, first, 14, "the day of the month, the month and the year"},
      {"mmm", 7, first, 10, "the day of the month and the year"},
      {"mmdd", 200, first, 370, "the year"},
      {"yyyy", 0, first, 5, "the day of the month and the month"},
  };
  for (const Case& c : cases) RunDays(c);
}

// Over the turn of the year and over 29 February 2028.
TEST_F(DailyRuns, AFormatWithTheYearGetsItsBackupEveryDayAndKeepsTheMostRecentDays) {
  const TDateTime newYear = EncodeDate(2027, 12, 24);
  const TDateTime leapDay = EncodeDate(2028, 2, 22);
  const Case cases[] = {
      {"yyyy-mm-dd", 0, newYear, 16, nullptr},
      {"yyyy-mm-dd", 0, leapDay, 12, nullptr},
      {"yymmdd", 7, newYear, 16, nullptr},
      {"yymmdd", 7, leapDay, 12, nullptr},
  };
  for (const Case& c : cases) RunDays(c);
}

TEST_F(DailyRuns, AFormatWithoutTheYearGetsItsBackupEveryDayWithTheDaysItCanKeep) {
  const Case cases[] = {
      {"ddmm", 7, EncodeDate(2027, 12, 24), 16, nullptr},
      {"ddmm", 7, EncodeDate(2028, 2, 22), 12, nullptr},
      // The most days that the day of the month alone keeps: 13 days back and ahead of today stay
      // apart even in a February of 28 days.
      {"dd", 13, EncodeDate(2029, 2, 20), 25, nullptr},
      {"ddd", 3, EncodeDate(2027, 12, 24), 10, nullptr},
  };
  for (const Case& c : cases) RunDays(c);
}

}  // namespace
