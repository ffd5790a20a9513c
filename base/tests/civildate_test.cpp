/*
 * Checks DaysFromCivil and CivilFromDays against known day numbers counted from 1970-01-01, in
 * both directions, and checks them against each other for every day from 1800 to 2300. It also
 * checks leap years, month lengths, and how MillisecondsOfDay reads the fraction of a day value.
 */
#include "civildate.h"

#include <gtest/gtest.h>

namespace tbase {
namespace {

TEST(CivilDate, KnownDaysBothWays) {
  struct Case {
    int64_t year;
    unsigned month, day;
    int64_t days;
  } const cases[] = {
      {1970, 1, 1, 0},         {1969, 12, 31, -1},  {1899, 12, 30, -25569}, {1900, 3, 1, -25508},
      {2000, 2, 29, 11016},    {2000, 3, 1, 11017}, {2024, 2, 29, 19782},   {1, 1, 1, -719162},
      {9999, 12, 31, 2932896}, {0, 3, 1, -719468},  {-1, 12, 31, -719529},  {2100, 3, 1, 47541},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
    const CivilDate date = CivilFromDays(c.days);
    EXPECT_EQ(date.year, c.year) << c.days;
    EXPECT_EQ(date.month, c.month) << c.days;
    EXPECT_EQ(date.day, c.day) << c.days;
  }
  EXPECT_EQ(DaysFromCivil(1899, 12, 30), kDateValueZero);
}

TEST(CivilDate, EveryDayOfFiveCenturiesFollowsTheDayBefore) {
  // Starting from the day before the range lets the first day, 1800-01-01, be checked against
  // 1799-12-31.
  CivilDate previous = CivilFromDays(DaysFromCivil(1800, 1, 1) - 1);
  for (int64_t n = DaysFromCivil(1800, 1, 1); n <= DaysFromCivil(2300, 12, 31); ++n) {
    const CivilDate date = CivilFromDays(n);
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), n);
    // A first day must follow the last day of the month before, and any other day must follow the
    // day one less; with the round trip above, no day can be skipped or repeated.
    if (date.day == 1) {
      ASSERT_EQ(previous.day, DaysInMonth(previous.year, previous.month)) << n;
    } else {
      ASSERT_EQ(date.day, previous.day + 1) << n;
    }
    previous = date;
  }
}

TEST(CivilDate, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29u);
  EXPECT_EQ(DaysInMonth(1900, 2), 28u);
  EXPECT_EQ(DaysInMonth(2023, 12), 31u);
  EXPECT_EQ(DaysInMonth(2023, 4), 30u);
  // Months outside 1 to 12 have length 0.
  EXPECT_EQ(DaysInMonth(2023, 0), 0u);
  EXPECT_EQ(DaysInMonth(2023, 13), 0u);
}

TEST(CivilDate, MillisecondsOfDay) {
  struct Case {
    double value;
    int64_t ms;
  } const cases[] = {
      {0.0, 0},
      {3.5, 43200000},
      {-1.25, 21600000},  // before day 0 the fraction still counts from midnight
      {2.0 + 1.4 / 86400000.0, 1},
      {2.0 + 1.6 / 86400000.0, 2},
      {1.0 - 0.2 / 86400000.0, 86399999},  // rounds to a whole day, stays on its own
      {-0.9999999999999, 86399999},
  };
  // The cases round to the nearest millisecond (1.4 gives 1, 1.6 gives 2), and results stay
  // between 0 and 86399999.
  for (const auto& c : cases) EXPECT_EQ(MillisecondsOfDay(c.value), c.ms) << c.value;
}

}  // namespace
}  // namespace tbase
