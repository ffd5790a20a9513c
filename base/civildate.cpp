// The calendar runs in eras of 400 years (146097 days) counted from 1 March 0000, so that the leap
// day falls at the end of each counted year and one formula serves every date, before 1970 included.
#include "civildate.h"

#include <cmath>

namespace tbase {

// January and February count as months of the year before, so the leap day ends each counted year.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Floor division, so that years before 0 still give yearOfEra from 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is 1 January 1970 counted from 1 March 0000: that date gives era 4, dayOfEra 135080,
  // and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Leap days are removed before dividing by 365; day 146096, the era's last leap day, stays in
  // year 399.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  // Index 0 is March, so indexes 10 and 11 are January and February, counted in the next year.
  date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  date.year = static_cast<int64_t>(yearOfEra) + era * 400 + (date.month <= 2);
  return date;
}

int64_t MillisecondsOfDay(double value) {
  const auto ms = static_cast<int64_t>(std::llround(std::fabs(value - std::trunc(value)) * 86400000.0));
  return ms >= 86400000 ? 86399999 : ms;
}

bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace tbase
