// Brenmoor_INIFiles: the typed operations, the in-memory INI file, its parsing, encodings and
// hashed lists. This part builds natively too (tests under sanitizers); the system's side comes
// from Brenmoor_INIFiles_Platform.h, which Brenmoor_INIFiles.cpp implements for Windows and
// Brenmoor_INIFiles_Native.cpp for the native build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "Brenmoor_INIFiles.h"
#include "Brenmoor_INIFiles_Platform.h"
#include "civildate.h"
#include "codepage.h"
#include "stringrules.h"
#include "utf8codec.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// Encodings and lines

namespace {

uint32_t Unit(wchar_t c) {
  // Masking to 16 bits makes a 32-bit wchar_t give the same code unit as a 16-bit one, so hashing
  // and encoding agree across platforms.
  return static_cast<uint32_t>(c) & 0xFFFF;
}

}  // namespace

namespace inifile {

namespace {

// An odd last byte cannot form a code unit and is dropped.
std::wstring Utf16ToText(const uint8_t* p, size_t n, bool bigEndian) {
  std::wstring out;
  out.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2) {
    // Little-endian bytes 0x41 0x00 and big-endian bytes 0x00 0x41 both give the unit 0x0041.
    uint32_t unit = bigEndian ? (uint32_t{p[i]} << 8) | p[i + 1] : (uint32_t{p[i + 1]} << 8) | p[i];
    out += static_cast<wchar_t>(unit);
  }
  return out;
}

TEncoding MarkOf(const std::vector<uint8_t>& bytes, size_t& markLength) {
  // The UTF-16 marks are checked before the three-byte UTF-8 mark, and markLength tells the caller
  // how many bytes to skip.
  markLength = 0;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    markLength = 2;
    return TEncoding::Unicode;
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    markLength = 2;
    return TEncoding::BigEndianUnicode;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    markLength = 3;
    return TEncoding::UTF8;
  }
  return TEncoding::None;
}

std::wstring Decode(const uint8_t* p, size_t n, TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Unicode:
      return Utf16ToText(p, n, false);
    case TEncoding::BigEndianUnicode:
      return Utf16ToText(p, n, true);
    case TEncoding::UTF8: {
      // The lists hold UTF-16 units on every platform, as the UTF-16 files give them.
      const std::u16string units = tbase::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n));
      return std::wstring(units.begin(), units.end());
    }
    case TEncoding::None:
    case TEncoding::Ansi:
      break;
  }
  // Both None and Ansi fall through to the ANSI code page conversion.
  return tbase::AnsiToWide(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

DecodedText DecodeBytes(const std::vector<uint8_t>& bytes, TEncoding given, TIniEncodingRule rule) {
  size_t markLength = 0;
  TEncoding mark = MarkOf(bytes, markLength);
  const uint8_t* body = bytes.data() + markLength;
  size_t bodyLength = bytes.size() - markLength;
  if (mark != TEncoding::None) {
    // A file with a mark is decoded by it under either rule: decoding the mark's bytes as part of
    // the text would make the first line unreadable and lose the first section.
    TEncoding writeBack = (rule == TIniEncodingRule::Given && given != TEncoding::None) ? given : mark;
    return {Decode(body, bodyLength, mark), writeBack};
  }
  // With no mark, a given encoding is used only under the Given rule; otherwise the text is read
  // as ANSI and written back that way.
  TEncoding used = (rule == TIniEncodingRule::Given && given != TEncoding::None) ? given : TEncoding::Ansi;
  return {Decode(body, bodyLength, used), used};
}

// Both UTF-16 forms and UTF-8 are written with their mark, so a later DecodeBytes finds it; ANSI
// output gets none.
std::vector<uint8_t> EncodeText(const std::wstring& text, TEncoding encoding) {
  std::vector<uint8_t> out;
  switch (encoding) {
    case TEncoding::Unicode:
    case TEncoding::BigEndianUnicode: {
      bool big = encoding == TEncoding::BigEndianUnicode;
      out.reserve(2 + text.size() * 2);
      out.push_back(big ? 0xFE : 0xFF);
      out.push_back(big ? 0xFF : 0xFE);
      for (wchar_t c : text) {
        uint32_t u = Unit(c);
        uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
        out.push_back(big ? hi : lo);
        out.push_back(big ? lo : hi);
      }
      break;
    }
    case TEncoding::UTF8: {
      std::string utf8 = tbase::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
      out = {0xEF, 0xBB, 0xBF};
      out.insert(out.end(), utf8.begin(), utf8.end());
      break;
    }
    case TEncoding::None:
    case TEncoding::Ansi: {
      std::string ansi = tbase::WideToAnsi(text);
      out.assign(ansi.begin(), ansi.end());
      break;
    }
  }
  return out;
}

TStrings SplitLines(const std::wstring& text) {
  TStrings lines;
  // Text after the first NUL is ignored.
  size_t end = text.find(L'\0');
  if (end == std::wstring::npos) end = text.size();
  size_t start = 0;
  // CR, LF and CR LF each end one line, and a final line ending adds no empty line: "a\r\n\r\nb"
  // gives "a", "", "b", while "\n\r" gives two empty lines.
  while (start < end) {
    size_t i = start;
    while (i < end && text[i] != L'\r' && text[i] != L'\n') ++i;
    lines.emplace_back(text, start, i - start);
    if (i < end && text[i] == L'\r') {
      ++i;
      if (i < end && text[i] == L'\n') ++i;
    } else if (i < end) {
      ++i;
    }
    start = i;
  }
  return lines;
}

}  // namespace inifile

// ---------------------------------------------------------------------------------------------
// Hashes and lists

TStringHash::TStringHash(size_t size) : buckets_(size == 0 ? 1 : size) {}

TStringHash::~TStringHash() {
  // Clear frees each chain step by step, so destroying a hash holding many equal keys does not
  // recurse deeply.
  Clear();
}

uint32_t TStringHash::HashOf(const std::wstring& key) const {
  uint32_t hash = 0;
  // Rotates left by 2 and XORs each unit: "AB" gives 0x41, then (0x41 rotated by 2) 0x104 XOR 0x42
  // = 0x146.
  for (wchar_t c : key) hash = ((hash << 2) | (hash >> 30)) ^ Unit(c);
  return hash;
}

void TStringHash::Add(const std::wstring& key, int32_t value) {
  // The new item goes to the head of its bucket, so equal keys are all kept and the one added last
  // shadows the others in ValueOf.
  auto& head = buckets_[HashOf(key) % buckets_.size()];
  auto item = std::make_unique<Item>();
  item->key = key;
  item->value = value;
  item->next = std::move(head);
  head = std::move(item);
}

void TStringHash::Clear() {
  // Unlinked one by one: a chain of many equal keys would otherwise be freed recursively.
  for (auto& head : buckets_) {
    while (head) head = std::move(head->next);
  }
}

int32_t TStringHash::ValueOf(const std::wstring& key) const {
  for (const Item* item = buckets_[HashOf(key) % buckets_.size()].get(); item; item = item->next.get()) {
    // Keys are compared exactly; any case folding has been done by the caller before Add and
    // ValueOf.
    if (item->key == key) return item->value;
  }
  return -1;
}

void THashedStringList::Changed() {
  // Both hashes are only marked stale here; IndexOf and IndexOfName rebuild them at their next
  // call.
  valueHashValid_ = false;
  nameHashValid_ = false;
}

void THashedStringList::SetCaseSensitive(bool value) {
  caseSensitive_ = value;
  // Changing the case rule changes every hash key, so both hashes must be rebuilt.
  Changed();
}

void THashedStringList::Put(size_t index, const std::wstring& text) {
  items_.at(index).text = text;
  Changed();
}

std::wstring THashedStringList::Names(size_t index) const {
  const std::wstring& text = items_.at(index).text;
  size_t eq = text.find(L'=');
  // The name ends at the first equals sign: "a=b=c" gives "a", and "=x" gives "", the same as a
  // line with no equals sign.
  return eq == std::wstring::npos ? std::wstring() : text.substr(0, eq);
}

size_t THashedStringList::Add(const std::wstring& text) {
  return AddObject(text, nullptr);
}

size_t THashedStringList::AddObject(const std::wstring& text, std::unique_ptr<THashedStringList> object) {
  // The list takes ownership of the child list, and the returned index is that of the new entry.
  items_.push_back({text, std::move(object)});
  Changed();
  return items_.size() - 1;
}

void THashedStringList::Insert(size_t index, const std::wstring& text) {
  // An index past the end is clamped, so the text is appended.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), Entry{text, nullptr});
  Changed();
}

void THashedStringList::Delete(size_t index) {
  // Out-of-range indexes are ignored; erasing an entry destroys the child list it owns.
  if (index >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void THashedStringList::Clear() {
  items_.clear();
  Changed();
}

std::vector<std::wstring> THashedStringList::Texts() const {
  std::vector<std::wstring> out;
  out.reserve(items_.size());
  for (const auto& e : items_) out.push_back(e.text);
  return out;
}

std::wstring THashedStringList::HashKey(const std::wstring& text) const {
  // Keys are upper-cased unless the list is case-sensitive, so "Key" and "KEY" then share one key.
  return caseSensitive_ ? text : inifile::platform::UpperCase(text);
}

int32_t THashedStringList::IndexOf(const std::wstring& text) {
  if (!valueHashValid_) {
    if (valueHash_) {
      valueHash_->Clear();
    } else {
      valueHash_ = std::make_unique<TStringHash>(256);
    }
    // Lines are added in order, so a later equal line shadows an earlier one: with "A", "a", "A"
    // and case ignored, IndexOf("a") returns 2.
    for (size_t i = 0; i < items_.size(); ++i) valueHash_->Add(HashKey(items_[i].text), static_cast<int32_t>(i));
    valueHashValid_ = true;
  }
  return valueHash_->ValueOf(HashKey(text));
}

int32_t THashedStringList::IndexOfName(const std::wstring& name) {
  if (!nameHashValid_) {
    if (nameHash_) {
      nameHash_->Clear();
    } else {
      nameHash_ = std::make_unique<TStringHash>(256);
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      size_t eq = items_[i].text.find(L'=');
      // Only lines with an equals sign are hashed, under the untrimmed text before the first one;
      // "=x" is hashed under the empty name.
      if (eq != std::wstring::npos) nameHash_->Add(HashKey(items_[i].text.substr(0, eq)), static_cast<int32_t>(i));
    }
    nameHashValid_ = true;
  }
  return nameHash_->ValueOf(HashKey(name));
}

// ---------------------------------------------------------------------------------------------
// Streams

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // The position stays between 0 and the size, since SetPosition and SetSize clamp it and Write
  // grows the data up to it.
  size_t available = data_.size() - static_cast<size_t>(position_);
  size_t n = std::min(count, available);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  size_t end = static_cast<size_t>(position_) + count;
  // The data grows with zero bytes when the write goes past the end.
  if (end > data_.size()) data_.resize(end);
  if (count > 0) std::memcpy(data_.data() + position_, buffer, count);
  position_ = static_cast<int64_t>(end);
  return count;
}

void TMemoryStream::SetPosition(int64_t position) {
  // Clamped into 0 to size, so Read and Write always start inside or at the end of the data.
  position_ = std::clamp<int64_t>(position, 0, GetSize());
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (position_ > GetSize()) position_ = GetSize();
}

// ---------------------------------------------------------------------------------------------
// Numbers, dates and times

namespace {

[[noreturn]] void ConvertError(const std::wstring& what, const std::wstring& text) {
  // Gives messages such as "'abc' is not a valid date".
  throw fw::EConvertError(L"'" + text + L"' is not a valid " + what);
}

struct Scanner {
  // A reference to the scanned text, which must outlive the scanner; pos is the next unread
  // character.
  const std::wstring& s;
  size_t pos = 0;
  void SkipBlanks() {
    while (pos < s.size() && s[pos] == L' ') ++pos;
  }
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
  bool Word(const std::wstring& w) {
    SkipBlanks();
    // An empty word never matches, so an empty AM or PM locale string falls back to the literal
    // words in ScanTime.
    if (w.empty() || s.size() - pos < w.size()) return false;
    for (size_t k = 0; k < w.size(); ++k) {
      // Letters are compared after towupper, so "pm" matches "PM".
      if (std::towupper(static_cast<wint_t>(s[pos + k])) != std::towupper(static_cast<wint_t>(w[k]))) return false;
    }
    pos += w.size();
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    // Trailing spaces are allowed before the end.
    return pos == s.size();
  }
};

// Day, month and year in the order of the user's short date picture.
bool ScanDate(Scanner& sc, const inifile::platform::LocaleFormats& f, TDateTime& date) {
  char order = 'M';  // M: month-day-year, D: day-month-year, Y: year-month-day
  // The first D, M or Y letter of the picture sets the order: "M/d/yyyy" gives 'M', "yyyy-MM-dd"
  // gives 'Y', and a picture with none of them keeps month-day-year.
  for (wchar_t c : f.shortDate) {
    wchar_t u = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (u == L'D' || u == L'M' || u == L'Y') {
      order = static_cast<char>(u);
      break;
    }
  }
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  size_t start = sc.pos;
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
    // Char skips blanks even when it fails, so going back to before keeps the two-part date from
    // eating trailing spaces.
    sc.pos = before;
  }
  int y, m, d;
  int yearDigits;
  if (!third) {
    int ny, nm, nd, h, mi, se, ms;
    // A date with two parts takes the current year, and it counts as four digits so that no
    // century is added.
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
  // Years written with one or two digits are pivoted: 49 becomes 2049, 50 becomes 1950, and 5
  // becomes 2005; "987" stays year 987.
  if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
  // DaysInMonth checks the day against its month and year, so day 29 of month 2 passes only in
  // leap years.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
      d > static_cast<int>(tbase::DaysInMonth(y, static_cast<unsigned>(m)))) {
    sc.pos = start;
    return false;
  }
  // The date carries no time of day.
  date = EncodeDateTime(y, m, d, 0, 0, 0, 0);
  return true;
}

bool ScanTime(Scanner& sc, const inifile::platform::LocaleFormats& f, TDateTime& time) {
  size_t start = sc.pos;
  int h, mi = 0, se = 0, ms = 0, len;
  // Hour and minute are needed; seconds are optional, and a fraction is read only after seconds.
  if (!sc.Number(h, len) || !sc.Char(f.timeSeparator) || !sc.Number(mi, len)) {
    sc.pos = start;
    return false;
  }
  if (sc.Char(f.timeSeparator)) {
    if (!sc.Number(se, len)) {
      sc.pos = start;
      return false;
    }
    // The fraction mark may be the locale's decimal separator or a period, and it must follow the
    // seconds without blanks.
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
  int half = 0;  // 1 before noon, 2 after
  // The locale's words are tried first, then the literal AM and PM.
  if (sc.Word(f.am) || sc.Word(L"AM")) {
    half = 1;
  } else if (sc.Word(f.pm) || sc.Word(L"PM")) {
    half = 2;
  }
  if (half != 0) {
    if (h < 1 || h > 12) {
      sc.pos = start;
      return false;
    }
    // 12 AM becomes hour 0 and 12 PM stays 12; 1 PM becomes 13, and an hour such as 13 with AM or
    // PM is rejected.
    if (h == 12) h = 0;
    if (half == 2) h += 12;
  }
  if (h > 23 || mi > 59 || se > 59) {
    sc.pos = start;
    return false;
  }
  // The time is a fraction of one day: 6:00 gives 0.25.
  time = (h * 3600000.0 + mi * 60000.0 + se * 1000.0 + ms) / 86400000.0;
  return true;
}

std::wstring FallbackDate(int y, int m, int d, const inifile::platform::LocaleFormats& f) {
  wchar_t buf[64];
  // Month-day-year with the locale's separator, whatever order the short date picture gives.
  std::swprintf(buf, 64, L"%d%lc%d%lc%04d", m, static_cast<wint_t>(f.dateSeparator), d,
                static_cast<wint_t>(f.dateSeparator), y);
  return buf;
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // The whole part counts days from tbase::kDateValueZero.
  double date = static_cast<double>(
      tbase::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - tbase::kDateValueZero);
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // For dates before day zero the time is subtracted, so -1 at 6:00 becomes -1.25; DecodeDateTime
  // undoes this with trunc and fabs.
  return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  // Values that are not finite or beyond ±3.0e6 are read as 0, day zero at midnight.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;
  double whole = std::trunc(value);
  const tbase::CivilDate civil = tbase::CivilFromDays(static_cast<int64_t>(whole) + tbase::kDateValueZero);
  year = static_cast<int>(civil.year);
  month = static_cast<int>(civil.month);
  day = static_cast<int>(civil.day);
  int64_t ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * 86400000.0));
  // Rounding can reach a full day, so the result is held at the last millisecond so the hour never
  // reaches 24.
  if (ms >= 86400000) ms = 86399999;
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
  // When the system gives an empty text, the date is written month-first with the locale's
  // separator.
  return text.empty() ? FallbackDate(y, m, d, inifile::platform::UserFormats()) : text;
}

std::wstring TimeToStr(TDateTime value) {
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(value, y, m, d, h, mi, s, ms);
  // The long time has no milliseconds, so a time written this way and read back loses them.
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
  // %.15G keeps 15 significant digits and uses E notation only for very large or small exponents.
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
    // Leading zeros are stripped but one digit is always kept: "1.5E-07" becomes "1.5E-7" and
    // "1E+20" becomes "1E20".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + sign + exponent;
  }
  wchar_t decimal = inifile::platform::UserFormats().decimalSeparator;
  std::wstring out;
  // Only the period from printf is swapped for the locale's decimal separator.
  for (char c : s) out += c == '.' ? decimal : static_cast<wchar_t>(c);
  return out;
}

double StrToFloat(const std::wstring& text) {
  wchar_t decimal = inifile::platform::UserFormats().decimalSeparator;
  std::string ascii;
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  // One sign is allowed after leading spaces.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ascii += static_cast<char>(text[i++]);
  size_t digits = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++digits;
  // Only the locale's decimal separator starts a fraction.
  if (i < text.size() && text[i] == decimal) {
    ascii += '.';
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++digits;
  }
  // Digits are counted on both sides of the separator, so ".5" and "5." are accepted but a lone
  // separator is not.
  if (digits == 0) ConvertError(L"floating point value", text);
  // An exponent marker needs at least one digit after its optional sign: "1E" is rejected.
  if (i < text.size() && (text[i] == L'E' || text[i] == L'e')) {
    ascii += 'E';
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ascii += static_cast<char>(text[i++]);
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ascii += static_cast<char>(text[i++]), ++expDigits;
    if (expDigits == 0) ConvertError(L"floating point value", text);
  }
  while (i < text.size() && text[i] == L' ') ++i;
  // Spaces are allowed after the number, but nothing else.
  if (i != text.size()) ConvertError(L"floating point value", text);
  // The checked text has been rebuilt in ASCII with a period before strtod reads it.
  return std::strtod(ascii.c_str(), nullptr);
}

TDateTime StrToDate(const std::wstring& text) {
  Scanner sc{text};
  TDateTime date;
  // Text left after the date, other than spaces, is rejected.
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
  // Either a date optionally followed by a time or a time alone is accepted; a date followed by
  // anything that is not a time fails.
  if (ScanDate(sc, f, date)) {
    if (!sc.AtEnd() && !ScanTime(sc, f, time)) ConvertError(L"date and time", text);
  } else if (!ScanTime(sc, f, time)) {
    ConvertError(L"date and time", text);
  }
  if (!sc.AtEnd()) ConvertError(L"date and time", text);
  // The parts are joined in the same way as EncodeDateTime, so a negative date moves further from
  // zero.
  return date >= 0 ? date + time : date - time;
}

// ---------------------------------------------------------------------------------------------
// Typed operations

int32_t TCustomIniFile::ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) {
  // A missing key reads as empty text, which is handed to StrToIntDef together with def.
  return tbase::StrToIntDef(ReadString(section, ident, L""), def);
}

void TCustomIniFile::WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value) {
  WriteString(section, ident, std::to_wstring(value));
}

bool TCustomIniFile::ReadBool(const std::wstring& section, const std::wstring& ident, bool def) {
  // The default goes in as 1 or 0, and any nonzero integer reads as true.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::wstring& section, const std::wstring& ident, bool value) {
  WriteString(section, ident, value ? L"1" : L"0");
}

namespace {

int HexDigit(wchar_t c) {
  // Gives -1 for any character that is not a hexadecimal digit, which makes ReadBinaryStream stop.
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

template <typename Read>
TDateTime ReadConverted(TCustomIniFile& ini, const std::wstring& section, const std::wstring& name, TDateTime def,
                        Read read) {
  std::wstring text = ini.ReadString(section, name, L"");
  // An empty or missing value gives def without parsing.
  if (text.empty()) return def;
  // Only conversion errors fall back to def; any other exception reaches the caller.
  try {
    return read(text);
  } catch (const fw::EConvertError&) {
    return def;
  }
}

}  // namespace

int32_t TCustomIniFile::ReadBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value) {
  std::wstring text = ReadString(section, name, L"");
  if (text.empty()) return 0;
  // Two characters make one byte, and an odd last character is ignored: "0A1" gives the single
  // byte 0x0A.
  size_t n = text.size() / 2;
  // Bytes after the first pair that is not hexadecimal stay zero.
  std::vector<uint8_t> bytes(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  // A memory stream grows by n, the bytes are copied at its current position, and the position is
  // put back so the caller reads them from there.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&value)) {
    int64_t position = memory->GetPosition();
    memory->SetSize(memory->GetSize() + static_cast<int64_t>(n));
    if (n > 0) std::memcpy(memory->Memory() + position, bytes.data(), n);
    memory->SetPosition(position);
    // The count runs from the position to the new end, so it includes any bytes that were already
    // past the position.
    return static_cast<int32_t>(memory->GetSize() - position);
  }
  // Other streams get the bytes written at their own position, and the count is the number of
  // pairs.
  value.Write(bytes.data(), n);
  return static_cast<int32_t>(n);
}

void TCustomIniFile::WriteBinaryStream(const std::wstring& section, const std::wstring& name, TStream& value) {
  std::vector<uint8_t> bytes;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&value)) {
    // A memory stream is copied from its position to its end without moving the position; other
    // streams are read until Read returns zero.
    bytes.assign(memory->Bytes().begin() + memory->GetPosition(), memory->Bytes().end());
  } else {
    uint8_t chunk[4096];
    size_t got;
    while ((got = value.Read(chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  }
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // Upper-case digits, high half first: byte 0xAB gives "AB".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  WriteString(section, name, text);
}

TDateTime TCustomIniFile::ReadDate(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToDate);
}

TDateTime TCustomIniFile::ReadDateTime(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToDateTime);
}

double TCustomIniFile::ReadFloat(const std::wstring& section, const std::wstring& name, double def) {
  return ReadConverted(*this, section, name, def, StrToFloat);
}

TDateTime TCustomIniFile::ReadTime(const std::wstring& section, const std::wstring& name, TDateTime def) {
  return ReadConverted(*this, section, name, def, StrToTime);
}

void TCustomIniFile::WriteDate(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, DateTimeToStr(value));
}

void TCustomIniFile::WriteFloat(const std::wstring& section, const std::wstring& name, double value) {
  WriteString(section, name, FloatToStr(value));
}

void TCustomIniFile::WriteTime(const std::wstring& section, const std::wstring& name, TDateTime value) {
  WriteString(section, name, TimeToStr(value));
}

void TCustomIniFile::ReadSections(const std::wstring& prefix, TStrings& strings) {
  ReadSections(strings);
  // The prefix is matched with only ASCII letters folded, and an empty prefix keeps every section.
  auto differs = [&prefix](const std::wstring& name) {
    if (name.size() < prefix.size()) return true;
    for (size_t i = 0; i < prefix.size(); ++i) {
      wchar_t a = name[i], b = prefix[i];
      if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - 32);
      if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - 32);
      if (a != b) return true;
    }
    return false;
  };
  strings.erase(std::remove_if(strings.begin(), strings.end(), differs), strings.end());
}

bool TCustomIniFile::ValueExists(const std::wstring& section, const std::wstring& ident) {
  TStrings keys;
  ReadSection(section, keys);
  // The check runs on the names from ReadSection, so it is linear in the section's lines and uses
  // the locale's case-insensitive comparison.
  return std::any_of(keys.begin(), keys.end(),
                     [&ident](const std::wstring& key) { return inifile::platform::SameText(key, ident); });
}

// ---------------------------------------------------------------------------------------------
// In-memory INI file

TMemIniFile::TMemIniFile(const std::wstring& fileName, TEncoding encoding, TIniEncodingRule rule)
    : TCustomIniFile(fileName), encoding_(encoding) {
  // With no name, or no regular file at the path, the file starts empty and keeps the encoding it
  // was given.
  if (fileName.empty() || !inifile::platform::FileExists(fileName)) return;
  inifile::DecodedText decoded = inifile::DecodeBytes(inifile::platform::ReadWholeFile(fileName), encoding, rule);
  // The encoding chosen by DecodeBytes is kept so that UpdateFile writes the file back the same
  // way.
  encoding_ = decoded.encoding;
  SetStrings(inifile::SplitLines(decoded.text));
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Clear() {
  sections_.Clear();
}

void TMemIniFile::GetStrings(TStrings& list) const {
  // Each section is written as its header, its lines and one blank line; the list is appended to,
  // not cleared first.
  for (size_t i = 0; i < sections_.Count(); ++i) {
    list.push_back(L"[" + sections_[i] + L"]");
    const THashedStringList* lines = sections_.Objects(i);
    for (size_t k = 0; k < lines->Count(); ++k) list.push_back((*lines)[k]);
    list.emplace_back();
  }
}

void TMemIniFile::SetStrings(const TStrings& list) {
  Clear();
  THashedStringList* current = nullptr;
  for (const std::wstring& raw : list) {
    std::wstring line = tbase::Trim(raw);
    // Blank lines and lines starting with ';' are dropped, so comments do not survive a write
    // back.
    if (line.empty() || line[0] == L';') continue;
    // "[ A ]" opens section "A"; a header that is repeated adds a second entry, and the later one
    // is the entry found.
    if (line[0] == L'[' && line.back() == L']') {
      current = AddSection(tbase::Trim(line.substr(1, line.size() - 2)));
    } else if (current) {
      size_t eq = line.find(L'=');
      if (eq != std::wstring::npos) {
        // Blanks around the first equals sign are removed: "key = v" is stored as "key=v".
        current->Add(tbase::Trim(line.substr(0, eq)) + L"=" + tbase::Trim(line.substr(eq + 1)));
      } else {
        current->Add(line);
      }
    }
  }
}

THashedStringList* TMemIniFile::FindSection(const std::wstring& section) {
  // Sections are matched without regard to case, since the section list is left case-insensitive;
  // among equal names the last one is found.
  int32_t i = sections_.IndexOf(section);
  return i < 0 ? nullptr : sections_.Objects(static_cast<size_t>(i));
}

THashedStringList* TMemIniFile::AddSection(const std::wstring& section) {
  // The child list lives on the heap, so the returned pointer stays valid while its section entry
  // exists, even as the section list grows.
  auto lines = std::make_unique<THashedStringList>();
  THashedStringList* raw = lines.get();
  // A new entry is appended even if the name is already there.
  sections_.AddObject(section, std::move(lines));
  return raw;
}

std::wstring TMemIniFile::ReadString(const std::wstring& section, const std::wstring& ident, const std::wstring& def) {
  THashedStringList* lines = FindSection(section);
  if (!lines) return def;
  int32_t i = lines->IndexOfName(ident);
  if (i < 0) return def;
  const std::wstring& line = (*lines)[static_cast<size_t>(i)];
  // IndexOfName finds only lines with an equals sign, so the value after the first one is taken:
  // "a=b=c" gives "b=c".
  return line.substr(line.find(L'=') + 1);
}

void TMemIniFile::WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  THashedStringList* lines = FindSection(section);
  if (!lines) lines = AddSection(section);
  // The ident and value are stored as given, without trimming.
  std::wstring line = ident + L"=" + value;
  int32_t i = lines->IndexOfName(ident);
  // An existing line with that name is replaced in place; otherwise the line goes to the end of
  // the section.
  if (i >= 0) {
    lines->Put(static_cast<size_t>(i), line);
  } else {
    lines->Add(line);
  }
}

void TMemIniFile::ReadSection(const std::wstring& section, TStrings& strings) {
  strings.clear();
  THashedStringList* lines = FindSection(section);
  if (!lines) return;
  // Every line gives a name, and lines without an equals sign give an empty one.
  for (size_t i = 0; i < lines->Count(); ++i) strings.push_back(lines->Names(i));
}

void TMemIniFile::ReadSections(TStrings& strings) {
  // The caller's list is replaced, not appended to.
  strings = sections_.Texts();
}

void TMemIniFile::ReadSectionValues(const std::wstring& section, TStrings& strings) {
  strings.clear();
  if (THashedStringList* lines = FindSection(section)) strings = lines->Texts();
}

void TMemIniFile::EraseSection(const std::wstring& section) {
  int32_t i = sections_.IndexOf(section);
  // Only the last section with the name is erased; earlier duplicates stay.
  if (i >= 0) sections_.Delete(static_cast<size_t>(i));
}

void TMemIniFile::DeleteKey(const std::wstring& section, const std::wstring& ident) {
  THashedStringList* lines = FindSection(section);
  if (!lines) return;
  int32_t i = lines->IndexOfName(ident);
  // Only the last line with the name is removed.
  if (i >= 0) lines->Delete(static_cast<size_t>(i));
}

void TMemIniFile::UpdateFile() {
  TStrings list;
  GetStrings(list);
  std::wstring text;
  for (const std::wstring& line : list) {
    text += line;
    // Every line, including the blank line after the last section, ends with CR LF before the text
    // is encoded with its mark and the file is replaced.
    text += L"\r\n";
  }
  inifile::platform::ReplaceWholeFile(FileName(), inifile::EncodeText(text, encoding_));
}

}  // namespace kx
