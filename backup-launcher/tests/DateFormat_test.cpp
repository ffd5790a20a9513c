// Date values and date texts. This file builds natively.
#include "DateFormat.h"

#include <gtest/gtest.h>

namespace {

using halvorin::DayOfWeek;
using halvorin::DecodeDate;
using halvorin::EncodeDate;
using halvorin::FormatDateTime;
using halvorin::TDateFormatter;
using halvorin::TDateTime;
using halvorin::TFormatSettings;

TEST(Calendar, KnownDatesAndRoundTripFromYearOne) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2009, 11, 14), 40131.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), halvorin::MinDateTime);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);
  EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1900, 2, 28), 1.0);
  EXPECT_EQ(DayOfWeek(EncodeDate(2009, 11, 14)), 7);  // a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2009, 11, 15)), 1);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);  // a Monday in the proleptic calendar
  int previousDay = 0;
  for (TDateTime d = halvorin::MinDateTime; d <= 2958465.0; d += 997) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    ASSERT_EQ(EncodeDate(y, m, day), d) << y << "-" << m << "-" << day;
    previousDay = day;
  }
  EXPECT_GT(previousDay, 0);
  int y, m, day;
  DecodeDate(-1.25, y, m, day);  // the fraction of a date before 1899-12-30 is still its time
  EXPECT_EQ(y * 10000 + m * 100 + day, 18991229);
}

struct FormatCase {
  const char* format;
  const char* expected;
};

TEST(FormatDateTime, DateTokensWithTheRegionalSettings) {
  TFormatSettings s;
  s.DateSeparator = '-';
  s.ShortDateFormat = "m/d/yyyy";
  s.LongDateFormat = "dddd, mmmm d, yyyy";
  s.EraName = "A.D.";
  const TDateTime day = EncodeDate(2009, 11, 14);
  const FormatCase cases[] = {
      {"yyyy-mm-dd", "2009-11-14"},
      {"dd/mm/yyyy", "14-11-2009"},
      {"d.m.yy", "14.11.09"},
      {"YYYY-MM-DD", "2009-11-14"},
      {"y", "09"},
      {"yyy", "2009"},
      {"yyyyy", "2009"},
      {"ddd dddd", "Sat Saturday"},
      {"ddddd", "11-14-2009"},
      {"dddddd", "Saturday, November 14, 2009"},
      {"ddddddd", "Saturday, November 14, 2009"},
      {"dd-mmm-yyyy", "14-Nov-2009"},
      {"mmmm mmmmm", "November November"},
      {"c", "11-14-2009"},
      {"", "11-14-2009"},
      {"g e ee eee", "A.D. 9 09 2009"},
      {"yyyy\"mm\"dd", "2009mm14"},
      {"'d'd", "d14"},
      {"\"unclosed d", "unclosed d"},
      {"yyyy_x#b", "2009_x#b"},
      {"hh:nn:ss", "00:00:00"},
      {"h ampm", "12 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, day, s), c.expected) << c.format;
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(1, 1, 1), s), "0001-01-01");
  EXPECT_EQ(FormatDateTime("d/m/y", EncodeDate(2005, 3, 7), s), "7-3-05");
}

TEST(FormatDateTime, TimeTokens) {
  TFormatSettings s;
  s.TimeSeparator = '.';
  s.TimeAMString = "vorm.";
  s.TimePMString = "nachm.";
  s.LongTimeFormat = "hh:nn:ss";
  s.ShortTimeFormat = "hh:nn";
  const TDateTime moment = EncodeDate(2009, 11, 14) + (15 * 3600 + 4 * 60 + 5) / 86400.0 + 6 / 86400000.0;
  const FormatCase cases[] = {
      {"h:m", "15.4"},
      {"hh:mm:ss.zzz", "15.04.05.006"},
      {"h:n:s z", "15.4.5 6"},
      {"d m h mm", "14 11 15 04"},
      {"h d mm", "15 14 11"},
      {"h am/pm", "3 pm"},
      {"h AM/PM", "3 PM"},
      {"h a/p", "3 p"},
      {"h ampm", "3 nachm."},
      {"hh 'am/pm'", "15 am/pm"},
      {"t|tt", "15.04|15.04.05"},
      {"c", "11/14/2009 15.04.05"},
      {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, moment, s), c.expected) << c.format;
}

TEST(FormatDateTime, NestedRegionalFormatsStopAtTwoLevels) {
  TFormatSettings s;
  s.ShortDateFormat = "[ddddd]";
  EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2009, 11, 14), s), "[[]]");
}

TEST(FormatDateTime, DoubleByteCharactersAreNotReadAsLetters) {
  TFormatSettings s;
  s.LeadBytes[0x81] = true;
  EXPECT_EQ(FormatDateTime("yyyy\x81"
                           "d",
                           EncodeDate(2009, 11, 14), s),
            "2009\x81"
            "d");
}

TEST(TDateFormatter, ReusesItsBufferAcrossDays) {
  const TDateFormatter formatter("yyyy-mm-dd", TFormatSettings{});
  std::string text = "left over from before";
  formatter.Format(EncodeDate(2009, 11, 14), text);
  EXPECT_EQ(text, "2009-11-14");
  formatter.Format(EncodeDate(2009, 11, 14) - 14, text);
  EXPECT_EQ(text, "2009-10-31");
}

// The pruning reads a name by how often its text comes back, so the year counts wherever the
// format shows it, and only there.
TEST(TDateFormatter, YearDigitsOfWhatADayShows) {
  TFormatSettings s;
  s.ShortDateFormat = "dd.mm.yy";
  s.LongDateFormat = "d mmmm yyyy";
  s.LongTimeFormat = "yyyy";  // shown only with a time of day
  const std::pair<const char*, int> cases[] = {
      {"yyyy-mm-dd", 4},  {"yymmdd", 2},  {"y-m-d", 2},  {"ddmm", 0},     {"dd-mmm", 0},
      {"'yyyy' ddmm", 0}, {"ddddd", 2},   {"dddddd", 4}, {"c", 2},        {"eee mm", 4},
      {"ee mm", 2},       {"yy yyyy", 4}, {"''", 0},     {"\"yy\"mm", 0},
  };
  for (const auto& [format, digits] : cases) EXPECT_EQ(TDateFormatter(format, s).YearDigits(), digits) << format;
}

// A format that shows no part of the date gives every day the same text.
TEST(TDateFormatter, NamesADatePartOnlyWhereTheTextOfADayShowsOne) {
  TFormatSettings s;
  s.ShortDateFormat = "dd.mm.yy";
  s.LongDateFormat = "'Backup'";  // a regional format may name no date part either
  s.LongTimeFormat = "yyyy";      // shown only with a time of day
  s.EraName = "AD";
  const std::pair<const char*, bool> cases[] = {
      {"d", true},
      {"ddd", true},
      {"mmmm", true},
      {"yy", true},
      {"e", true},
      {"ddddd", true},
      {"c", true},
      {"'x'm", true},
      {"mm hh", true},
      // An m right after an h is minutes.
      {"hhmm", false},
      {"'Backup'", false},
      {"hhnn", false},
      {"ampm", false},
      {"g", false},
      {"/", false},
      {"dddddd", false},
      {"'dd mm'", false},
      {"\"yy\"", false},
      {"ss z", false},
      {"", true},
  };
  for (const auto& [format, named] : cases) EXPECT_EQ(TDateFormatter(format, s).NamesDatePart(), named) << format;
}

// How soon a day's text comes back is what the pruning must know of a format, and it must not
// depend on the day it is asked: the search covers a whole turn of the calendar.
TEST(TDateFormatter, NearestSameTextOverAWholeTurnOfTheCalendar) {
  TFormatSettings s;
  s.ShortDateFormat = "dd.mm.yy";
  struct Case {
    const char* format;
    int64_t gap;  // 0: no two days within the turn
  } const cases[] = {
      {"yyyy", 1},
      {"mmm", 1},
      {"hhnn", 1},
      {"ddd", 7},
      {"yyyy-mm ddd", 7},
      {"dd", 28},  // 1 February and 1 March of a common year
      {"dd ddd", 28},
      {"yyyy dd", 28},
      {"mmdd", 365},
      {"dd-mmm", 365},
      {"yymmdd", 36524},  // a century with one leap year less
      {"ddddd", 36524},
      // Numbers run together: 31 January and 3 November are both "3112027".
      {"dmyyyy", 276},
      {"d-m-yyyy", 0},
      {"yyyy-mm-dd", 0},
  };
  const TDateTime from = EncodeDate(2027, 11, 1);
  for (const auto& c : cases) {
    const TDateFormatter formatter(c.format, s);
    const auto same = formatter.NearestSameText(from, 40000);
    ASSERT_EQ(same.has_value(), c.gap != 0) << c.format;
    if (!same) continue;
    EXPECT_EQ(same->Later - same->Earlier, c.gap) << c.format;
    EXPECT_EQ(formatter.Format(same->Earlier), formatter.Format(same->Later)) << c.format;
    EXPECT_GE(same->Earlier, from) << c.format;
  }
  // The same from the first day of the calendar and up to its last: a later from searches the turn
  // that ends on 31 December 9999.
  for (const char* format : {"dd", "mmdd", "dmyyyy"}) {
    const TDateFormatter formatter(format, s);
    const auto fromNow = formatter.NearestSameText(from, 400);
    ASSERT_TRUE(fromNow) << format;
    for (const TDateTime other : {halvorin::MinDateTime, halvorin::MaxDateTime}) {
      const auto same = formatter.NearestSameText(other, 400);
      ASSERT_TRUE(same) << format;
      EXPECT_EQ(same->Later - same->Earlier, fromNow->Later - fromNow->Earlier) << format;
      EXPECT_LE(same->Later, halvorin::MaxDateTime) << format;
    }
  }
  // Days further apart than asked are not looked for; the first pair found is the one shown.
  const TDateFormatter dd("dd", s);
  EXPECT_FALSE(dd.NearestSameText(EncodeDate(2027, 11, 1), 27));
  const auto same = dd.NearestSameText(EncodeDate(2027, 11, 1), 28);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Earlier, EncodeDate(2029, 2, 1));  // February 2028 has 29 days
  EXPECT_EQ(same->Later, EncodeDate(2029, 3, 1));
  EXPECT_FALSE(dd.NearestSameText(EncodeDate(2027, 11, 1), 0));
  // Regional names count as they are: twelve months of one name tell no month apart.
  TFormatSettings sameNames = s;
  sameNames.ShortMonthNames.fill("Mon");
  EXPECT_EQ(TDateFormatter("dd-mmm-yyyy", s).NearestSameText(EncodeDate(2027, 11, 1), 400), std::nullopt);
  const auto named = TDateFormatter("dd-mmm-yyyy", sameNames).NearestSameText(EncodeDate(2027, 11, 1), 400);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->Later - named->Earlier, 28);
}

TEST(TDateFormatter, ShownPartsNameWhatTheTextOfADayShows) {
  TFormatSettings s;
  s.ShortDateFormat = "dd.mm.yy";
  s.LongTimeFormat = "yyyy dd";  // shown only with a time of day
  struct Case {
    const char* format;
    bool day, dayName, month;
    int yearDigits;
  } const cases[] = {
      {"dd", true, false, false, 0},        {"ddd", false, true, false, 0},       {"mmmm yy", false, false, true, 2},
      {"ddddd", true, false, true, 2},      {"c", true, false, true, 2},          {"'dd' hhmm", false, false, false, 0},
      {"yyyy-mm-dd", true, false, true, 4}, {"dddd m eee", false, true, true, 4},
  };
  for (const auto& c : cases) {
    const halvorin::TShownParts parts = TDateFormatter(c.format, s).ShownParts();
    EXPECT_EQ(parts.DayOfMonth, c.day) << c.format;
    EXPECT_EQ(parts.DayName, c.dayName) << c.format;
    EXPECT_EQ(parts.Month, c.month) << c.format;
    EXPECT_EQ(parts.YearDigits, c.yearDigits) << c.format;
  }
}

}  // namespace
