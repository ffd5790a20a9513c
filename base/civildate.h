// Dates of the proleptic Gregorian calendar as day numbers, for the date values of the class library
// (days since 30 December 1899) and for the dates of files and folders.
#pragma once

#include <cstdint>

namespace tbase {

// Day 0 is 1 January 1970.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate CivilFromDays(int64_t days);

// The day number of 30 December 1899, the class library's date value 0.
inline constexpr int64_t kDateValueZero = -25569;

// The time of day of a date value in milliseconds, 0 to 86399999. Before day 0 the fraction counts
// from midnight as well: -1.25 is 6 a.m. of 29 December 1899. A fraction that rounds to a whole
// day stays on its own day, at its last millisecond.
int64_t MillisecondsOfDay(double value);

bool IsLeapYear(int64_t year);
// 0 for a month outside 1 to 12.
unsigned DaysInMonth(int64_t year, unsigned month);

}  // namespace tbase
