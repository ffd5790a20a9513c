// Date values and their texts as the class library formats them. This file builds natively.
//
// A date value is the OLE Automation date: days since 30 December 1899, the fraction being the
// time of day. The formatter follows the class library's date-format tokens and takes the user's
// regional settings as a value, so it calls nothing of the system.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorin {

using TDateTime = double;

// 1 January of year 1 and 31 December 9999, the oldest and newest dates the calendar code handles.
inline constexpr TDateTime MinDateTime = -693593.0;
inline constexpr TDateTime MaxDateTime = 2958465.0;

// Proleptic Gregorian calendar, years 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime value);

// The user's regional settings that the formatter reads.
struct TFormatSettings {
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Index 0 is Sunday.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Name of the era of the user's calendar; empty for a calendar without eras.
  std::string EraName;
  // Lead bytes of the ANSI code page when it is a double-byte one: such a byte and the next form
  // one character and are never read as format letters.
  std::array<bool, 256> LeadBytes{};
};

// Which parts of the date the text of a day shows, in numbers or names.
struct TShownParts {
  bool DayOfMonth = false;
  bool DayName = false;
  bool Month = false;
  // 4, or 2 when the same text comes back every century, or 0 when no year shows.
  int YearDigits = 0;
};

// Two days that get the same text.
struct TDayPair {
  TDateTime Earlier = 0;
  TDateTime Later = 0;
};

// A date format read once and applied to many date values: the date loop of the pruning formats
// one text per day over hundreds of thousands of days.
class TDateFormatter {
 public:
  // An empty format means "c", as in the class library.
  TDateFormatter(std::string_view format, const TFormatSettings& settings);

  // Replaces out with the text of value; keeps out's storage.
  void Format(TDateTime value, std::string& out) const;
  std::string Format(TDateTime value) const;

  TShownParts ShownParts() const;
  // The digits of the year that the text of a day shows: 4, or 2 when the same text comes back
  // every century, or 0 when it comes back every year (or the format shows no date at all).
  int YearDigits() const;
  // Whether the text of a day shows its day, month or year in some form (numbers, names, the
  // regional formats). Without any, every day has the same text.
  bool NamesDatePart() const;
  // The two days nearest together that get the same text, when two days at most within days
  // apart do. It compares the days of one whole turn of the calendar from from, or of the last
  // turn when that would run past 31 December 9999: 400 years, a whole number of weeks, after
  // which month, day and weekday come back. So the answer does not depend on from, except that
  // texts with the full year are not compared over more than 400 years. Texts are compared as
  // they are, case included.
  std::optional<TDayPair> NearestSameText(TDateTime from, int64_t within) const;

 private:
  enum class Kind : uint8_t {
    Text,
    Day,
    DayName,
    Month,
    MonthName,
    Year,
    EraYear,
    Hour,
    Hour12,
    Minute,
    Second,
    Millisecond,
    AmPm,
  };
  struct Token {
    Kind kind = Kind::Text;
    uint8_t width = 0;  // digits, or 1/2 for short/long names, or the count of an era year
    bool onlyWithTime = false;
    std::string text;   // Text; the am text of AmPm
    std::string text2;  // the pm text of AmPm
  };

  void Compile(std::string_view format, int level, bool onlyWithTime);
  void AddText(std::string_view text, bool onlyWithTime);

  TFormatSettings settings_;
  std::vector<Token> tokens_;
};

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings);

#ifdef _WIN32
// The regional settings of the current user, read through the ANSI locale functions.
TFormatSettings GetLocaleFormatSettings();
#endif

}  // namespace halvorin
