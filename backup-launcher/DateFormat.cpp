// Date values and the date-format tokens of the class library. This file builds natively.
#include "DateFormat.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#ifdef _WIN32
#include <windows.h>
#endif

#include "civildate.h"
#include "stringrules.h"

namespace halvorin {

namespace {

// Nested formats (ddddd, dddddd, c, t, tt inside a regional format) go two levels deep, so a
// regional format that names itself cannot recurse without end.
constexpr int kMaxLevel = 2;

int64_t DayNumber(TDateTime value) {
  return static_cast<int64_t>(std::trunc(value));
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the am/pm marker at position at, 0 when there is none.
size_t AmPmMarkerLength(std::string_view format, size_t at) {
  // The length tells Compile how far to skip and where the pm half begins. For "am/pm" (5) it is
  // the two characters after the slash, and for "a/p" (3) the one after it.
  if (tbase::StartsWithNoCaseAZ(format.substr(at), "am/pm")) return 5;
  if (tbase::StartsWithNoCaseAZ(format.substr(at), "a/p")) return 3;
  if (tbase::StartsWithNoCaseAZ(format.substr(at), "ampm")) return 4;
  return 0;
}

// Digits are written least significant first, then emitted in reverse after zero padding up to
// width. A wider value is never cut: 7 with width 2 gives "07", and 2024 with width 2 gives
// "2024". The 24 bytes hold the 20 digits of the largest uint64_t.
void AppendNumber(std::string& out, uint64_t value, unsigned width) {
  char digits[24];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (unsigned i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

// The negation is done in unsigned arithmetic, so INT64_MIN gives 2^63 without signed overflow.
uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

// Subtracting kDateValueZero turns the civil day count into a date value; DecodeDate adds it back.
TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<TDateTime>(tbase::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                tbase::kDateValueZero);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // The time fraction is dropped through DayNumber before the day count is converted back to a
  // civil date.
  const tbase::CivilDate date = tbase::CivilFromDays(DayNumber(value) + tbase::kDateValueZero);
  year = static_cast<int>(date.year);
  month = static_cast<int>(date.month);
  day = static_cast<int>(date.day);
}

int DayOfWeek(TDateTime value) {
  // Date value 0 was a Saturday.
  const int64_t r = ((DayNumber(value) % 7) + 7 + 6) % 7;
  // The C++ remainder of a negative day is negative, so adding 7 lifts it before the last % 7, and
  // adding 6 puts value 0 (a Saturday) on 6, then 7. For example, day 1 gives (1+13)%7 = 0, which
  // returns 1 (Sunday), and day -1 gives 12%7 = 5, which returns 6 (Friday).
  return static_cast<int>(r) + 1;
}

TDateFormatter::TDateFormatter(std::string_view format, const TFormatSettings& settings) : settings_(settings) {
  // Compilation starts at level 0 and outside any time-only part.
  Compile(format.empty() ? std::string_view("c") : format, 0, false);
}

void TDateFormatter::AddText(std::string_view text, bool onlyWithTime) {
  if (text.empty()) return;
  // Text is merged only with a text token of the same onlyWithTime flag. This keeps the time-only
  // blank of "c" from fusing with date text that must always show.
  if (!tokens_.empty() && tokens_.back().kind == Kind::Text && tokens_.back().onlyWithTime == onlyWithTime) {
    tokens_.back().text += text;
    return;
  }
  Token t;
  t.onlyWithTime = onlyWithTime;
  t.text = std::string(text);
  tokens_.push_back(std::move(t));
}

void TDateFormatter::Compile(std::string_view format, int level, bool onlyWithTime) {
  auto add = [&](Kind kind, unsigned width) {
    Token t;
    t.kind = kind;
    t.width = static_cast<uint8_t>(width);
    t.onlyWithTime = onlyWithTime;
    tokens_.push_back(std::move(t));
  };
  // Once level reaches kMaxLevel, a nested regional format adds no tokens at all.
  auto nested = [&](std::string_view sub, bool timeOnly) {
    if (level < kMaxLevel) Compile(sub, level + 1, timeOnly);
  };
  // Holds the upper-cased starter of the previous letter run. Non-letters do not reset it, so in
  // "h:mm" the m run follows H and becomes minutes, while in "hh:ss mm" it stays months.
  char lastLetter = 0;
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    const char c = format[i];
    // A lead byte and its trail byte are copied together as text. A lead byte in the last position
    // is handled as a single byte.
    if (settings_.LeadBytes[static_cast<unsigned char>(c)] && i + 1 < n) {
      AddText(format.substr(i, 2), onlyWithTime);
      i += 2;
      continue;
    }
    if (!IsAsciiLetter(c)) {
      if (c == '/') {
        // The separators come from settings_, so "/" takes the separator that THalvorin sets from
        // KORLU.INI.
        AddText(std::string_view(&settings_.DateSeparator, 1), onlyWithTime);
        ++i;
      } else if (c == ':') {
        AddText(std::string_view(&settings_.TimeSeparator, 1), onlyWithTime);
        ++i;
      } else if (c == '"' || c == '\'') {
        const size_t close = format.find(c, i + 1);
        // An unclosed quote takes the rest of the format as text. The quote characters themselves
        // are never shown, and "" adds nothing because AddText ignores empty text.
        const size_t end = close == std::string_view::npos ? n : close;
        AddText(format.substr(i + 1, end - i - 1), onlyWithTime);
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        AddText(format.substr(i, 1), onlyWithTime);
        ++i;
      }
      continue;
    }
    char starter = tbase::UpperAZ(c);
    if (starter == 'M' && lastLetter == 'H') starter = 'N';
    lastLetter = starter;
    size_t count = 1;
    while (i + count < n && tbase::UpperAZ(format[i + count]) == tbase::UpperAZ(c)) ++count;
    switch (starter) {
      case 'Y':
        // One or two y give two digits; three or more give four, so "yyy" shows 2024.
        add(Kind::Year, count <= 2 ? 2 : 4);
        break;
      case 'G':
        AddText(settings_.EraName, onlyWithTime);
        break;
      case 'E':
        add(Kind::EraYear, count > 3 ? 3 : static_cast<unsigned>(count));
        break;
      case 'M':
        if (count <= 2) {
          add(Kind::Month, static_cast<unsigned>(count));
        } else {
          // Width 1 selects the short month names ("mmm") and width 2 the long ones ("mmmm" and
          // longer).
          add(Kind::MonthName, count == 3 ? 1 : 2);
        }
        break;
      case 'D':
        if (count <= 2) {
          add(Kind::Day, static_cast<unsigned>(count));
        } else if (count <= 4) {
          add(Kind::DayName, count == 3 ? 1 : 2);
        } else if (count == 5) {
          nested(settings_.ShortDateFormat, onlyWithTime);
        } else {
          nested(settings_.LongDateFormat, onlyWithTime);
        }
        break;
      case 'H': {
        // A 12-hour clock when an am/pm marker follows before the next hour token.
        bool twelve = false;
        char quote = 0;
        // Quoted text is skipped, and the scan stops at the next hour letter. In "h:mm am/pm
        // hh:mm", only the first hour becomes 12-hour.
        for (size_t j = i + count; j < n; ++j) {
          const char f = format[j];
          if (quote != 0) {
            if (f == quote) quote = 0;
          } else if (f == '"' || f == '\'') {
            quote = f;
          } else if (tbase::UpperAZ(f) == 'H') {
            break;
          } else if (tbase::UpperAZ(f) == 'A' && AmPmMarkerLength(format, j) != 0) {
            twelve = true;
            break;
          }
        }
        add(twelve ? Kind::Hour12 : Kind::Hour, count >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        add(Kind::Minute, count >= 2 ? 2 : 1);
        break;
      case 'S':
        add(Kind::Second, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        add(Kind::Millisecond, count >= 3 ? 3 : static_cast<unsigned>(count));
        break;
      case 'T':
        // "t" compiles the short time format; "tt" and longer runs compile the long one.
        nested(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, onlyWithTime);
        break;
      case 'C':
        nested(settings_.ShortDateFormat, onlyWithTime);
        // The blank and the long time are marked onlyWithTime, so Format leaves both out at
        // midnight. At the depth limit, "c" shows only the short date.
        if (level < kMaxLevel) {
          AddText(" ", true);
          Compile(settings_.LongTimeFormat, level + 1, true);
        }
        break;
      case 'A': {
        // Only one 'a' is consumed at a time, so "aaa" without a marker is copied letter by
        // letter.
        count = 1;
        const size_t marker = AmPmMarkerLength(format, i);
        if (marker == 0) {
          AddText(format.substr(i, 1), onlyWithTime);
          break;
        }
        Token t;
        t.kind = Kind::AmPm;
        t.onlyWithTime = onlyWithTime;
        if (marker == 5) {
          // The marker keeps the case it was written in: "AM/pm" gives "AM" before noon and "pm"
          // after.
          t.text = std::string(format.substr(i, 2));
          t.text2 = std::string(format.substr(i + 3, 2));
        } else if (marker == 3) {
          t.text = std::string(format.substr(i, 1));
          t.text2 = std::string(format.substr(i + 2, 1));
        } else {
          t.text = settings_.TimeAMString;
          t.text2 = settings_.TimePMString;
        }
        tokens_.push_back(std::move(t));
        count = marker;
        break;
      }
      default:
        // Letters that are no token are copied one by one.
        count = 1;
        AddText(format.substr(i, 1), onlyWithTime);
        break;
    }
    i += count;
  }
}

// The value is turned once into a civil date and a millisecond count, and each token then reads
// those. For example, 0.75 gives 64800000 ms, which is hour 18.
void TDateFormatter::Format(TDateTime value, std::string& out) const {
  out.clear();
  const tbase::CivilDate date = tbase::CivilFromDays(DayNumber(value) + tbase::kDateValueZero);
  const int64_t year = date.year;
  const unsigned month = date.month;
  const unsigned day = date.day;
  const int64_t msTotal = tbase::MillisecondsOfDay(value);
  // This is false only at exactly 00:00:00.000, which drops every onlyWithTime token.
  const bool hasTime = msTotal != 0;
  const auto hour = static_cast<unsigned>(msTotal / 3600000);
  for (const Token& t : tokens_) {
    if (t.onlyWithTime && !hasTime) continue;
    switch (t.kind) {
      case Kind::Text:
        out += t.text;
        break;
      case Kind::Day:
        AppendNumber(out, day, t.width);
        break;
      case Kind::DayName: {
        // DayOfWeek counts from 1 for Sunday, and the name arrays are indexed from 0 for Sunday.
        const int dow = DayOfWeek(value) - 1;
        out += t.width == 1 ? settings_.ShortDayNames[dow] : settings_.LongDayNames[dow];
        break;
      }
      case Kind::Month:
        AppendNumber(out, month, t.width);
        break;
      case Kind::MonthName:
        out += t.width == 1 ? settings_.ShortMonthNames[month - 1] : settings_.LongMonthNames[month - 1];
        break;
      case Kind::Year:
        // Width 2 keeps the last two digits: 2005 gives "05".
        AppendNumber(out, t.width == 2 ? Magnitude(year) % 100 : Magnitude(year), t.width);
        break;
      case Kind::EraYear:
        if (t.width == 3) {
          AppendNumber(out, Magnitude(year), 4);
        } else {
          // Widths 1 and 2 print the year modulo 100 with that many minimum digits, so "e" for
          // 2005 gives "5".
          AppendNumber(out, Magnitude(year) % 100, t.width);
        }
        break;
      case Kind::Hour:
        AppendNumber(out, hour, t.width);
        break;
      case Kind::Hour12:
        // Hours 0 and 12 show as 12, and 13 shows as 1.
        AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, t.width);
        break;
      case Kind::Minute:
        AppendNumber(out, static_cast<uint64_t>(msTotal / 60000 % 60), t.width);
        break;
      case Kind::Second:
        AppendNumber(out, static_cast<uint64_t>(msTotal / 1000 % 60), t.width);
        break;
      case Kind::Millisecond:
        AppendNumber(out, static_cast<uint64_t>(msTotal % 1000), t.width);
        break;
      case Kind::AmPm:
        // Hours 0 to 11 take the am text, and 12 to 23 the pm text.
        out += hour < 12 ? t.text : t.text2;
        break;
    }
  }
}

std::string TDateFormatter::Format(TDateTime value) const {
  std::string out;
  Format(value, out);
  return out;
}

TShownParts TDateFormatter::ShownParts() const {
  TShownParts parts;
  // A four-digit year token wins over any two-digit one, whatever their order.
  for (const Token& t : tokens_) {
    // The time part of "c" never shows for a day.
    if (t.onlyWithTime) continue;
    switch (t.kind) {
      case Kind::Day:
        parts.DayOfMonth = true;
        break;
      case Kind::DayName:
        parts.DayName = true;
        break;
      case Kind::Month:
      case Kind::MonthName:
        parts.Month = true;
        break;
      case Kind::Year:
      case Kind::EraYear:
        if ((t.kind == Kind::Year && t.width == 4) || (t.kind == Kind::EraYear && t.width == 3)) {
          parts.YearDigits = 4;
        } else if (parts.YearDigits == 0) {
          parts.YearDigits = 2;
        }
        break;
      default:
        break;
    }
  }
  return parts;
}

int TDateFormatter::YearDigits() const {
  return ShownParts().YearDigits;
}

bool TDateFormatter::NamesDatePart() const {
  const TShownParts parts = ShownParts();
  return parts.DayOfMonth || parts.DayName || parts.Month || parts.YearDigits != 0;
}

// Each day's text is looked up among the texts of the previous reach days. The latest earlier day
// with that text gives the smallest gap ending on this day. Because the comparison is strict, the
// first pair found with the smallest gap is kept.
std::optional<TDayPair> TDateFormatter::NearestSameText(TDateTime from, int64_t within) const {
  // 400 Gregorian years: 97 leap years, 146097 days, 20871 weeks.
  constexpr int64_t kCalendarTurn = 146097;
  if (within < 1) return std::nullopt;
  // Nothing beyond one calendar turn is compared, so a larger within has the same effect.
  const int64_t reach = std::min(within, kCalendarTurn);
  // Every pair of days at most reach apart whose earlier day lies in the turn.
  const int64_t length = kCalendarTurn + reach;
  // The scan ends no later than the day of MaxDateTime: first + length - 1 is at most that day.
  const int64_t first = std::min(DayNumber(from), DayNumber(MaxDateTime) - length + 1);
  // The texts of the last reach days, and for each of those texts the latest day that had it.
  std::vector<std::string> recent(static_cast<size_t>(reach));
  std::unordered_map<std::string, int64_t> latest;
  std::optional<TDayPair> nearest;
  // Starting one above reach lets a gap of exactly reach be accepted. The entry of day - reach is
  // looked up before it is erased below.
  int64_t nearestGap = reach + 1;
  std::string text;
  for (int64_t day = first; day < first + length; ++day) {
    Format(static_cast<TDateTime>(day), text);
    const auto seen = latest.find(text);
    if (seen != latest.end()) {
      if (day - seen->second < nearestGap) {
        nearestGap = day - seen->second;
        nearest = TDayPair{static_cast<TDateTime>(seen->second), static_cast<TDateTime>(day)};
      }
      seen->second = day;
    }
    // This is a ring buffer. Before the swap, the slot holds the text of day - reach.
    std::string& slot = recent[static_cast<size_t>((day - first) % reach)];
    // The day reach days back leaves the window; its text stays while a later day had it.
    if (day - first >= reach) {
      // The entry is erased only while it still points to day - reach. If a later day with the
      // same text has already updated it, it stays.
      if (const auto old = latest.find(slot); old != latest.end() && old->second == day - reach) latest.erase(old);
    }
    if (seen == latest.end()) latest.emplace(text, day);
    // The swap stores today's text without copying. Format overwrites whatever string text
    // receives on the next day.
    slot.swap(text);
  }
  return nearest;
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  // The format is compiled again on each call; repeated formatting should keep one TDateFormatter.
  return TDateFormatter(format, settings).Format(value);
}

#ifdef _WIN32

namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
  char buffer[256];
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  // GetLocaleInfoA counts the terminating null. A result of 0 (failure, including a buffer too
  // small) or 1 (an empty value) gives the fallback.
  if (n <= 1) return fallback;
  return std::string(buffer, static_cast<size_t>(n - 1));
}

}  // namespace

TFormatSettings GetLocaleFormatSettings() {
  TFormatSettings s;
  s.ShortDateFormat = LocaleText(LOCALE_SSHORTDATE, "m/d/yy");
  s.LongDateFormat = LocaleText(LOCALE_SLONGDATE, "mmmm d, yyyy");
  s.DateSeparator = LocaleText(LOCALE_SDATE, "/")[0];
  s.TimeSeparator = LocaleText(LOCALE_STIME, ":")[0];
  s.TimeAMString = LocaleText(LOCALE_S1159, "am");
  s.TimePMString = LocaleText(LOCALE_S2359, "pm");
  // The regional time picture uses tokens of its own (tt); the time formats are built from the
  // clock settings instead.
  const std::string hour = LocaleText(LOCALE_ITLZERO, "0") == "0" ? "h" : "hh";
  std::string prefix, postfix;
  // LOCALE_ITIME "0" is the 12-hour clock, and LOCALE_ITIMEMARKPOSN "0" puts the marker after the
  // time. For example, this gives "h:mm AMPM". A 24-hour clock gets no marker.
  if (LocaleText(LOCALE_ITIME, "1") == "0") {
    if (LocaleText(LOCALE_ITIMEMARKPOSN, "0") == "0") {
      postfix = " AMPM";
    } else {
      prefix = "AMPM ";
    }
  }
  s.ShortTimeFormat = prefix + hour + ":mm" + postfix;
  s.LongTimeFormat = prefix + hour + ":mm:ss" + postfix;
  for (int i = 0; i < 12; ++i) {
    // Each name falls back to the English default already held in s.
    s.ShortMonthNames[i] = LocaleText(LOCALE_SABBREVMONTHNAME1 + i, s.ShortMonthNames[i].c_str());
    s.LongMonthNames[i] = LocaleText(LOCALE_SMONTHNAME1 + i, s.LongMonthNames[i].c_str());
  }
  // The locale counts days from Monday, the names here from Sunday.
  for (int i = 0; i < 7; ++i) {
    // Sunday (i = 0) reads locale day 6 and Monday (i = 1) reads locale day 0.
    const int localeDay = (i + 6) % 7;
    s.ShortDayNames[i] = LocaleText(LOCALE_SABBREVDAYNAME1 + localeDay, s.ShortDayNames[i].c_str());
    s.LongDayNames[i] = LocaleText(LOCALE_SDAYNAME1 + localeDay, s.LongDayNames[i].c_str());
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char era[64];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_USE_ALT_CALENDAR, &now, "gg", era, sizeof era);
  // The result counts the null. When there is no era text, EraName stays empty.
  if (n > 1) s.EraName.assign(era, static_cast<size_t>(n - 1));
  for (int b = 0; b < 256; ++b) s.LeadBytes[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
  return s;
}

#endif

}  // namespace halvorin
