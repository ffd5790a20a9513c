/*
 * Implements trimming, integer reading and A-to-Z case rules once, as templates over the character
 * type; each public overload for narrow or wide text forwards to the same template. Every
 * character passes through Unit before it is compared with ' ', '0', '$' or 'x', so narrow and
 * wide text follow one rule. ReadInt combines DigitValue with a limit chosen by base and sign.
 * Lower, Upper and Equal are built on LowerChar and UpperChar.
 */
#include "stringrules.h"

namespace tbase {

namespace {

// Characters as unsigned numbers, so that a byte above 0x7F is not taken for a control character.
uint32_t Unit(char c) {
  return static_cast<unsigned char>(c);
}
uint32_t Unit(wchar_t c) {
  return static_cast<uint32_t>(c);
}

template <class Char>
std::basic_string<Char> TrimText(std::basic_string_view<Char> text) {
  // Every unit up to and including the blank counts as blank, and first and last meet on all-blank
  // text, which gives an empty result. Example: " \t x y \r\n" stops first at 3 and last at 6,
  // which gives "x y".
  size_t first = 0;
  size_t last = text.size();
  while (first < last && Unit(text[first]) <= ' ') ++first;
  while (last > first && Unit(text[last - 1]) <= ' ') --last;
  return std::basic_string<Char>(text.substr(first, last - first));
}

// Gives 0 to 15 for hexadecimal digits in either case and -1 otherwise; the caller also rejects a
// digit at or above the base, so "12a" fails in decimal.
int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <class Char>
bool ReadInt(std::basic_string_view<Char> text, int32_t& value) {
  // Only the blank is skipped at the start, so "\t5" reaches the digit loop with a tab and fails.
  size_t i = 0;
  while (i < text.size() && Unit(text[i]) == ' ') ++i;
  bool negative = false;
  // At most one sign is taken; '+' leaves negative false.
  if (i < text.size() && (Unit(text[i]) == '-' || Unit(text[i]) == '+')) negative = Unit(text[i++]) == '-';
  unsigned base = 10;
  // A one-character prefix "$", "x" or "X" is tried first; "0x" needs two characters, so a lone
  // "0" stays decimal zero.
  if (i < text.size() && (Unit(text[i]) == '$' || Unit(text[i]) == 'x' || Unit(text[i]) == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && Unit(text[i]) == '0' && (Unit(text[i + 1]) == 'x' || Unit(text[i + 1]) == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the sign and prefix, as in "", "-", "$" or "0x", is no number.
  if (i >= text.size()) return false;
  // Hexadecimal takes any 32-bit pattern; a negative decimal number may reach 2^31, so INT32_MIN
  // is accepted, and a positive one stops at 2^31-1.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(Unit(text[i]));
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    // Checking after each digit keeps magnitude at most limit*16+15, so the uint64_t never
    // overflows even on "99999999999999999999".
    if (magnitude > limit) return false;
  }
  // The negation wraps in 64 bits, and the low 32 bits are the two's complement: "-0xFFFFFFFF"
  // gives 0xFFFFFFFF00000001, which becomes 1. value is written only here, so a failed read leaves
  // it untouched.
  value = static_cast<int32_t>(static_cast<uint32_t>(negative ? 0 - magnitude : magnitude));
  return true;
}

template <class Char>
Char LowerChar(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Char>
Char UpperChar(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <class Char>
std::basic_string<Char> Lower(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = LowerChar(c);
  return out;
}

template <class Char>
std::basic_string<Char> Upper(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = UpperChar(c);
  return out;
}

template <class Char>
bool Equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  // Texts of different length are never equal; pairs are compared after lowering A to Z, so every
  // other character must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string Trim(std::string_view text) {
  return TrimText(text);
}
std::wstring Trim(std::wstring_view text) {
  return TrimText(text);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  return ReadInt(text, value);
}
bool TryStrToInt(std::wstring_view text, int32_t& value) {
  return ReadInt(text, value);
}
int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  // The preset is only a starting value; the fallback is returned outright whenever the read
  // fails.
  int32_t value = fallback;
  return ReadInt(text, value) ? value : fallback;
}
int32_t StrToIntDef(std::wstring_view text, int32_t fallback) {
  int32_t value = fallback;
  return ReadInt(text, value) ? value : fallback;
}

char LowerAZ(char c) {
  return LowerChar(c);
}
wchar_t LowerAZ(wchar_t c) {
  return LowerChar(c);
}
char UpperAZ(char c) {
  return UpperChar(c);
}
wchar_t UpperAZ(wchar_t c) {
  return UpperChar(c);
}
std::string LowerAZ(std::string_view text) {
  return Lower(text);
}
std::wstring LowerAZ(std::wstring_view text) {
  return Lower(text);
}
std::string UpperAZ(std::string_view text) {
  return Upper(text);
}
std::wstring UpperAZ(std::wstring_view text) {
  return Upper(text);
}

bool EqualsNoCaseAZ(std::string_view a, std::string_view b) {
  return Equal(a, b);
}
bool EqualsNoCaseAZ(std::wstring_view a, std::wstring_view b) {
  return Equal(a, b);
}
bool StartsWithNoCaseAZ(std::string_view text, std::string_view prefix) {
  // The size check comes first so that substr never yields a shortened prefix; an empty prefix
  // matches any text.
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}
bool StartsWithNoCaseAZ(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}

}  // namespace tbase
