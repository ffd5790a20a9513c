// Text helpers; builds natively, under the sanitizers.
#include "ansistr.h"

#include <gtest/gtest.h>

namespace kestrelle {
namespace {

TEST(StrToInt, FollowsTheClassLibrarysRules) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"12", true, 12},
      {"-1", true, -1},
      {"+7", true, 7},
      {"  5", true, 5},
      {"5 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"two", false, 0},
      {"1.0", false, 0},
      {"$1A", true, 26},
      {"0x10", true, 16},
      {"x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"99999999999", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("abc", 9), 9);
}

TEST(CodePage, Utf8BecomesAnsiAndBack) {
  EXPECT_EQ(Utf8ToAnsi("J\xC3\xBCrgen \xE2\x82\xAC"), "J\xFCrgen \x80");
  EXPECT_EQ(AnsiToUtf8("J\xFCrgen \x80"), "J\xC3\xBCrgen \xE2\x82\xAC");
  // Malformed UTF-8 is not taken as ANSI.
  EXPECT_EQ(Utf8ToAnsi("a\xFC"
                       "b"),
            "a?b");
  EXPECT_EQ(Utf8ToAnsi(""), "");
  // Characters that Windows-1252 lacks become "?", never a look-alike that could name another
  // folder: not "L" for an L with stroke, "A" for a full-width A, nor "8" for infinity.
  EXPECT_EQ(Utf8ToAnsi("C:\\\xC5\x81\xC3\xB3"
                       "d\xC5\xBA\\mail"),
            "C:\\?\xF3"
            "d?\\mail");
  EXPECT_EQ(Utf8ToAnsi("\xEF\xBC\xA1 \xE2\x88\x9E \xE4\xB8\xAD"), "? ? ?");
}

TEST(Text, TrimSplitAndReplace) {
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(LowerAZ("ABC \xC4 z"), "abc \xC4 z");
  EXPECT_EQ(ReplaceFirst("a%sb%s", "%s", "1"), "a1b%s");
  EXPECT_EQ(ReplaceAll("a\\\\\\\\b", "\\\\", "\\"), "a\\\\b");
  EXPECT_FALSE(Contains("abc", ""));
  EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(ExtractFilePath("C:b.txt"), "C:");
  EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace kestrelle
