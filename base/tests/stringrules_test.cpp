/*
 * Tries each table text as narrow text and, through Wide, as wide text. Every TryStrToInt case
 * must give the same result both ways.
 */
#include "stringrules.h"

#include <gtest/gtest.h>

#include <climits>

namespace tbase {
namespace {

// Widens each char to one wchar_t of the same value, which keeps ASCII tables unchanged.
std::wstring Wide(std::string_view ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

TEST(TryStrToInt, FollowsTheClassLibrarysRulesForAnsiAndWideText) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } const cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"12", true, 12},
      {"-1", true, -1},
      {"-5", true, -5},
      {"+5", true, 5},
      {"+7", true, 7},
      {"  5", true, 5},
      {"  7", true, 7},
      {"5 ", false, 0},
      {"7 ", false, 0},
      {"\t5", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"two", false, 0},
      {"abc", false, 0},
      {"1.0", false, 0},
      {"12a", false, 0},
      {"$A", true, 10},
      {"$1A", true, 26},
      {"x10", true, 16},
      {"x1f", true, 31},
      {"X1F", true, 31},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"-$1", true, -1},
      // A sign before a hexadecimal text negates its bit pattern.
      {"-$80000000", true, INT32_MIN},
      {"-0xFFFFFFFF", true, 1},
      {"-$10", true, -16},
      {"-42", true, -42},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"0xFFFFFFFF", true, -1},
      {"0x100000000", false, 0},
      {"0x-1", false, 0},
      {"1 2", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"$G", false, 0},
      {"$FFFFFFFF", true, -1},
      {"$100000000", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"-2147483649", false, 0},
      {"99999999999", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // The preset 12345 shows that a failed read leaves the output alone.
    int32_t value = 12345;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    int32_t wideValue = 12345;
    EXPECT_EQ(TryStrToInt(Wide(c.text), wideValue), c.ok) << c.text;
    EXPECT_EQ(wideValue, c.ok ? c.value : 12345) << c.text;
  }
  // StrToIntDef gives the fallback when there is no number and the parsed value otherwise, here
  // hexadecimal 16.
  EXPECT_EQ(StrToIntDef("abc", 9), 9);
  EXPECT_EQ(StrToIntDef(L"$10", 9), 16);
  // A byte above 0x7F is no digit, whatever it becomes when sign-extended.
  int32_t value = 0;
  // A wide character above 0x7F is rejected likewise.
  EXPECT_FALSE(TryStrToInt("\xB9", value));
  EXPECT_FALSE(TryStrToInt(L"\x0661", value));
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
  struct Case {
    const char* text;
    const char* trimmed;
  } const cases[] = {
      {" \t x y \r\n", "x y"},
      {"", ""},
      {"   ", ""},
      {"\x01value\x1F", "value"},
      {"a", "a"},
      {" a  b ", "a  b"},
      // Bytes above the blank stay, a no-break space of Windows-1252 included.
      {"\xA0x\xE9", "\xA0x\xE9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
  }
  // Wide characters above the blank stay at both ends, and so does the blank before the last of
  // them.
  EXPECT_EQ(Trim(L"\t\x00A0x \x2003"), L"\x00A0x \x2003");
  // The explicit length keeps the NULs, which count as control characters and are trimmed.
  EXPECT_EQ(Trim(std::string_view("\0a\0", 3)), "a");
}

TEST(AsciiCase, OnlyTheLettersAToZChange) {
  EXPECT_EQ(LowerAZ("ABC \xC4 z"), "abc \xC4 z");
  EXPECT_EQ(UpperAZ('h'), 'H');
  EXPECT_EQ(LowerAZ('\xC4'), '\xC4');
  EXPECT_EQ(UpperAZ(L'\x00E4'), L'\x00E4');
  EXPECT_EQ(LowerAZ(L'Z'), L'z');
  EXPECT_EQ(UpperAZ("abc \xE4 Z"), "ABC \xE4 Z");
  // Only A to Z change in wide text too; characters above 0x7F are left as they are.
  EXPECT_EQ(LowerAZ(L"DEFRAG \x00C4\x0130"), L"defrag \x00C4\x0130");
  EXPECT_EQ(UpperAZ(L"defrag \x00E4\x0131"), L"DEFRAG \x00E4\x0131");
  EXPECT_TRUE(EqualsNoCaseAZ("Profile0", "PROFILE0"));
  EXPECT_FALSE(EqualsNoCaseAZ("\xC4", "\xE4"));
  EXPECT_FALSE(EqualsNoCaseAZ("ab", "abc"));
  EXPECT_TRUE(EqualsNoCaseAZ(L"-Defrag", L"-DEFRAG"));
  EXPECT_TRUE(StartsWithNoCaseAZ("User_Pref(", "user_pref"));
  EXPECT_FALSE(StartsWithNoCaseAZ("use", "user"));
  EXPECT_TRUE(StartsWithNoCaseAZ(L"/DAYS:5", L"/days:"));
  // An empty prefix matches any text.
  EXPECT_TRUE(StartsWithNoCaseAZ("x", ""));
}

}  // namespace
}  // namespace tbase
