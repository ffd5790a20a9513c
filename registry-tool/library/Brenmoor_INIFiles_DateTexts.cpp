// Date values, and the texts of dates, times and numbers in the user's formats. Builds natively;
// the user's formats come from Brenmoor_INIFiles_Platform.h.
#include "Brenmoor_INIFiles_DateTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "Brenmoor_INIFiles_Platform.h"
#include "civildate.h"
#include "sysutils.h"

namespace kx {

namespace {

// The time of day as the fraction of a date value.
double DayFraction(int hour, int minute, int second, int msec) {
  // The time of day in milliseconds over the milliseconds of a day, so 6:00:00.000 gives 21600000
  // / 86400000 = 0.25.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

// Quotes the rejected text in the message. Being noreturn, it lets callers use it as the last step
// of a parse without returning a value.
[[noreturn]] void ConvertError(const std::wstring& what, const std::wstring& text) {
  throw fw::EConvertError(L"'" + text + L"' is not a valid " + what);
}

// Walks one text by position. The text is held by reference, so it must outlive the scanner. Every
// step skips blanks (spaces only) first, and Char and Word advance only on a match.
struct Scanner {
  const std::wstring& s;
  size_t pos = 0;
  void SkipBlanks() {
    while (pos < s.size() && s[pos] == L' ') ++pos;
  }
  // Reads at most nine digits, so the value always fits an int. For "1234567890" it gives
  // 123456789 and leaves the "0" for the next step. On failure the skipped blanks stay consumed,
  // which is why callers reset to their saved start.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    size_t start = pos;
    int64_t v = 0;
    while (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9' && pos - start < 9) v = v * 10 + (s[pos++] - L'0');
    digits = static_cast<int>(pos - start);
    value = static_cast<int>(v);
    return digits > 0;
  }
  bool Char(wchar_t c) {
    SkipBlanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Compares by towupper, so "pm" matches "PM". An empty word never matches, so an empty
  // designator in the user's formats cannot accept anything.
  bool Word(const std::wstring& w) {
    SkipBlanks();
    if (w.empty() || s.size() - pos < w.size()) return false;
    for (size_t k = 0; k < w.size(); ++k) {
      if (std::towupper(static_cast<wint_t>(s[pos + k])) != std::towupper(static_cast<wint_t>(w[k]))) return false;
    }
    pos += w.size();
    return true;
  }
  // Trailing blanks count as the end, so "12:30  " passes.
  bool AtEnd() {
    SkipBlanks();
    return pos == s.size();
  }
};

// Day, month and year in the order of the user's short date picture.
bool ScanDate(Scanner& sc, const inifile::platform::LocaleFormats& f, TDateTime& date) {
  // The first D, M or Y letter of the picture picks the order. "dd.MM.yyyy" gives D and
  // "yyyy-MM-dd" gives Y. A picture with none of these letters keeps month-day-year.
  char order = 'M';  // M: month-day-year, D: day-month-year, Y: year-month-day
  for (wchar_t c : f.shortDate) {
    wchar_t u = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (u == L'D' || u == L'M' || u == L'Y') {
      order = static_cast<char>(u);
      break;
    }
  }
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  size_t start = sc.pos;
  // All or nothing: on failure the position goes back to its start, so StrToDateTime can retry the
  // same text as a time.
  if (!sc.Number(n1, l1) || !sc.Char(f.dateSeparator) || !sc.Number(n2, l2)) {
    sc.pos = start;
    return false;
  }
  bool third = false;
  size_t before = sc.pos;
  if (sc.Char(f.dateSeparator)) {
    if (!sc.Number(n3, l3)) {
      sc.pos = start;
      return false;
    }
    third = true;
  } else {
    // Undoes the blanks that the failed Char skipped.
    sc.pos = before;
  }
  int y, m, d;
  int yearDigits;
  // With only two numbers the year is the current one, marked as four digits so the century rule
  // below leaves it alone.
  if (!third) {
    int ny, nm, nd, h, mi, se, ms;
    DecodeDateTime(Now(), ny, nm, nd, h, mi, se, ms);
    y = ny, yearDigits = 4;
    if (order == 'D') {
      d = n1, m = n2;
    } else {
      m = n1, d = n2;
    }
  } else if (order == 'Y') {
    y = n1, yearDigits = l1, m = n2, d = n3;
  } else if (order == 'D') {
    d = n1, m = n2, y = n3, yearDigits = l3;
  } else {
    m = n1, d = n2, y = n3, yearDigits = l3;
  }
  // The rule depends on how many digits were typed, not on the value. "3/4/07" gives 2007 and
  // "3/4/85" gives 1985, while "3/4/0085" stays year 85.
  if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
  // Rejects a day beyond the month's length, such as 31 in month 4, and a year outside 1..9999.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
      d > static_cast<int>(tbase::DaysInMonth(y, static_cast<unsigned>(m)))) {
    sc.pos = start;
    return false;
  }
  date = EncodeDateTime(y, m, d, 0, 0, 0, 0);
  return true;
}

// Hours and minutes are required, seconds are optional, and a fraction is taken only after
// seconds.
bool ScanTime(Scanner& sc, const inifile::platform::LocaleFormats& f, TDateTime& time) {
  size_t start = sc.pos;
  int h, mi = 0, se = 0, ms = 0, len;
  if (!sc.Number(h, len) || !sc.Char(f.timeSeparator) || !sc.Number(mi, len)) {
    sc.pos = start;
    return false;
  }
  if (sc.Char(f.timeSeparator)) {
    if (!sc.Number(se, len)) {
      sc.pos = start;
      return false;
    }
    // The fraction mark must follow the seconds with no blank between. It may be the user's
    // decimal separator or '.'. The digits are scaled to milliseconds: ".5" gives 500 and ".1234"
    // gives 123.
    if (sc.pos < sc.s.size() && (sc.s[sc.pos] == f.decimalSeparator || sc.s[sc.pos] == L'.')) {
      ++sc.pos;
      if (!sc.Number(ms, len)) {
        sc.pos = start;
        return false;
      }
      while (len > 3) ms /= 10, --len;
      while (len < 3) ms *= 10, ++len;
    }
  }
  // Accepts the user's designators or the English ones.
  int half = 0;  // 1 before noon, 2 after
  if (sc.Word(f.am) || sc.Word(L"AM")) {
    half = 1;
  } else if (sc.Word(f.pm) || sc.Word(L"PM")) {
    half = 2;
  }
  // With a designator the hour must be 1..12. 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
  if (half != 0) {
    if (h < 1 || h > 12) {
      sc.pos = start;
      return false;
    }
    if (h == 12) h = 0;
    if (half == 2) h += 12;
  }
  if (h > 23 || mi > 59 || se > 59) {
    sc.pos = start;
    return false;
  }
  time = DayFraction(h, mi, se, ms);
  return true;
}

// Month, day and four-digit year joined by the date separator; m=3, d=9, y=812 with '/' gives
// "3/9/0812".
std::wstring FallbackDate(int y, int m, int d, const inifile::platform::LocaleFormats& f) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%d%lc%d%lc%04d", m, static_cast<wint_t>(f.dateSeparator), d,
                static_cast<wint_t>(f.dateSeparator), y);
  return buf;
}

}  // namespace

// Date values before day zero carry their time away from zero. Day -1 at 6:00 encodes as -1.25,
// not -0.75.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  double date = static_cast<double>(
      tbase::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - tbase::kDateValueZero);
  double time = DayFraction(hour, minute, second, msec);
  return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  // A non-finite or out-of-range value decodes as day zero, so the day count stays in range.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;
  // Truncation toward zero matches the encoding rule above, so -1.25 decodes as day -1.
  double whole = std::trunc(value);
  const tbase::CivilDate civil = tbase::CivilFromDays(static_cast<int64_t>(whole) + tbase::kDateValueZero);
  year = static_cast<int>(civil.year);
  month = static_cast<int>(civil.month);
  day = static_cast<int>(civil.day);
  const int64_t ms = tbase::MillisecondsOfDay(value);
  // 45296789 ms splits into 12 hours, 34 minutes, 56 seconds and 789 ms.
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  int y, m, d, h, mi, s, ms;
  inifile::platform::LocalNow(y, m, d, h, mi, s, ms);
  return EncodeDateTime(y, m, d, h, mi, s, ms);
}

std::wstring DateToStr(TDateTime value) {
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(value, y, m, d, h, mi, s, ms);
  std::wstring text = inifile::platform::FormatShortDate(y, m, d);
  // An empty text from the platform formatter falls back to the month-day-year form.
  return text.empty() ? FallbackDate(y, m, d, inifile::platform::UserFormats()) : text;
}

std::wstring TimeToStr(TDateTime value) {
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(value, y, m, d, h, mi, s, ms);
  // Milliseconds are not shown.
  return inifile::platform::FormatLongTime(h, mi, s);
}

std::wstring DateTimeToStr(TDateTime value) {
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(value, y, m, d, h, mi, s, ms);
  std::wstring text = DateToStr(value);
  // The time shown has no milliseconds, so they alone do not make a time worth showing.
  if (h != 0 || mi != 0 || s != 0) text += L" " + TimeToStr(value);
  return text;
}

std::wstring FloatToStr(double value) {
  char buf[64];
  // %G drops trailing zeros and switches to an exponent for very large or small values. 0.1 gives
  // "0.1", 1.5e20 gives "1.5E+20" and 1e-7 gives "1E-07".
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // The class library writes exponents without a plus sign and without leading zeros.
  size_t e = s.find('E');
  if (e != std::string::npos && e + 1 < s.size()) {
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    std::string sign;
    if (exponent[0] == '+' || exponent[0] == '-') {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    // Keeps at least one digit, so "00" becomes "0", "+20" becomes "20" and "-07" becomes "-7".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + sign + exponent;
  }
  wchar_t decimal = inifile::platform::UserFormats().decimalSeparator;
  std::wstring out;
  // Only '.' is swapped, so a ',' separator turns "2.5" into "2,5".
  for (char c : s) out += c == '.' ? decimal : static_cast<wchar_t>(c);
  return out;
}

// Copies the accepted characters into an ASCII text that strtod can read. Only the user's decimal
// separator counts as a decimal point. With ',' as separator, " -1,5E3 " becomes "-1.5E3", which
// gives -1500, and "1.5" is rejected.
double StrToFloat(const std::wstring& text) {
  wchar_t decimal = inifile::platform::UserFormats().decimalSeparator;
  std::string ascii;
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ascii += static_cast<char>(text[i++]);
  size_t digits = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++digits;
  if (i < text.size() && text[i] == decimal) {
    ascii += '.';
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++digits;
  }
  // ".5" and "1." pass because digits on either side count, but a lone separator does not.
  if (digits == 0) ConvertError(L"floating point value", text);
  if (i < text.size() && (text[i] == L'E' || text[i] == L'e')) {
    ascii += 'E';
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ascii += static_cast<char>(text[i++]);
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++expDigits;
    if (expDigits == 0) ConvertError(L"floating point value", text);
  }
  while (i < text.size() && text[i] == L' ') ++i;
  if (i != text.size()) ConvertError(L"floating point value", text);
  return std::strtod(ascii.c_str(), nullptr);
}

TDateTime StrToDate(const std::wstring& text) {
  Scanner sc{text};
  TDateTime date;
  if (!ScanDate(sc, inifile::platform::UserFormats(), date) || !sc.AtEnd()) ConvertError(L"date", text);
  return date;
}

TDateTime StrToTime(const std::wstring& text) {
  Scanner sc{text};
  TDateTime time;
  if (!ScanTime(sc, inifile::platform::UserFormats(), time) || !sc.AtEnd()) ConvertError(L"time", text);
  return time;
}

TDateTime StrToDateTime(const std::wstring& text) {
  auto f = inifile::platform::UserFormats();
  Scanner sc{text};
  TDateTime date = 0, time = 0;
  // A date may stand alone or be followed by a time. A failed date resets the position, so a time
  // alone is tried from the start and keeps date 0.
  if (ScanDate(sc, f, date)) {
    if (!sc.AtEnd() && !ScanTime(sc, f, time)) ConvertError(L"date and time", text);
  } else if (!ScanTime(sc, f, time)) {
    ConvertError(L"date and time", text);
  }
  if (!sc.AtEnd()) ConvertError(L"date and time", text);
  return date >= 0 ? date + time : date - time;
}

}  // namespace kx
