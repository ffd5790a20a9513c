// The file-name pattern and the command-line rules; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include "settings.h"

namespace kestrelle {
namespace {

// Single-digit fields show the padding done by TwoDigits, and Second = 0 gives "00". DayOfWeek is
// text and is inserted as it is.
TPatternClock March5th2008() {
  TPatternClock clock;
  clock.Year = 2008;
  clock.Month = 3;
  clock.Day = 5;
  clock.Hour = 9;
  clock.Minute = 4;
  clock.Second = 0;
  clock.Millisecond = 7;
  clock.DayOfWeek = "Wednesday";
  return clock;
}

TEST(ExpandPattern, FillsTheTokensInOrder) {
  TPatternValues firefox{"Firefox", "2.0.0.12", std::nullopt, false};
  TPatternClock feb1st = March5th2008();
  feb1st.Month = 2;
  feb1st.Day = 1;
  EXPECT_EQ(ExpandPattern(kDefaultFileNamePattern, firefox, feb1st), "Firefox 2.0.0.12 - 2008-02-01.kst");
  // Every "/" left after expansion becomes "-", also the ones written in the pattern itself.
  EXPECT_EQ(ExpandPattern("<day>/<month>/<year>.kst", {}, March5th2008()), "05-03-2008.kst");
  // <millisecond> goes through TwoDigits too, so 7 gives "07", not "007", while 123 stays as it
  // is.
  EXPECT_EQ(ExpandPattern("<hour><minute><second>-<millisecond> <dayOfWeek>", {}, March5th2008()),
            "090400-07 Wednesday");
  TPatternClock late = March5th2008();
  late.Millisecond = 123;
  EXPECT_EQ(ExpandPattern("<millisecond>", {}, late), "123");
  // Every token comes from the one clock value, up to the last moment of a year.
  const TPatternClock yearEnd{2008, 12, 31, 23, 59, 59, 999, "Wednesday"};
  EXPECT_EQ(ExpandPattern("<year>-<month>-<day> <hour>.<minute>.<second>.<millisecond> <dayOfWeek>", {}, yearEnd),
            "2008-12-31 23.59.59.999 Wednesday");
  // Tokens are case-sensitive and every occurrence is replaced.
  EXPECT_EQ(ExpandPattern("<Year><year><year>", {}, March5th2008()), "<Year>20082008");
}

// Without a profile, <profile> stays unless Restore is set, which empties it. A given profile is
// filled in first, so Restore then finds nothing left to clear.
TEST(ExpandPattern, ProfileTokenStaysWithoutAProfileUnlessRestoring) {
  TPatternValues backup{"Firefox", "3.0", std::nullopt, false};
  EXPECT_EQ(ExpandPattern("<profile>.kst", backup, March5th2008()), "<profile>.kst");
  TPatternValues restore = backup;
  restore.Restore = true;
  EXPECT_EQ(ExpandPattern("<profile>.kst", restore, March5th2008()), ".kst");
  restore.Profile = "work";
  EXPECT_EQ(ExpandPattern("<profile>.kst", restore, March5th2008()), "work.kst");
}

TEST(ExpandPattern, InsertedValuesCannotLeaveTheFolderOrBreakTheName) {
  // Backslash, colon, star, question mark, quote, angle brackets and bar each become "-" in
  // SafeFileNamePart. The slash passes through it but is turned into "-" by the last step of
  // ExpandPattern.
  TPatternValues values{"Firefox", "3.6 (en-US)", std::string("..\\..\\Windows\\x:y*?\"<>|a/b"), false};
  EXPECT_EQ(ExpandPattern("C:\\Backups\\<application> <version> <profile>.kst", values, March5th2008()),
            "C:\\Backups\\Firefox 3.6 (en-US) ..-..-Windows-x-y------a-b.kst");
  // A value holding a token does not expand it again.
  values.Profile = "<year>";
  // The brackets of "<year>" are replaced while <profile> is filled, before the <year> step runs,
  // so the value cannot expand again.
  EXPECT_EQ(ExpandPattern("<profile>", values, March5th2008()), "-year-");
  EXPECT_EQ(SafeFileNamePart("a\\b:c*d?e\"f<g>h|i/j"), "a-b-c-d-e-f-g-h-i/j");

  // A value that would be a folder of its own: dots and blanks only, or with control characters.
  struct Case {
    std::string profile, expected;
  };
  // A value of only dots and blanks becomes as many dashes; any other character keeps its dots.
  // Bytes below 0x20, NUL included, become "-", while 0x7F and above pass. An empty profile leaves
  // two backslashes side by side.
  const Case cases[] = {
      {"..", "C:\\B\\--\\x.kst"},
      {".", "C:\\B\\-\\x.kst"},
      {". .", "C:\\B\\---\\x.kst"},
      {" ", "C:\\B\\-\\x.kst"},
      {"...", "C:\\B\\---\\x.kst"},
      {"..a", "C:\\B\\..a\\x.kst"},
      {"a..", "C:\\B\\a..\\x.kst"},
      {"../..", "C:\\B\\..-..\\x.kst"},
      {std::string("a\tb\r\nc\x01\x1F", 8), "C:\\B\\a-b--c--\\x.kst"},
      {std::string("\0", 1), std::string("C:\\B\\-\\x.kst")},
      {"\x7F\xA0\xFF", "C:\\B\\\x7F\xA0\xFF\\x.kst"},
      {"", "C:\\B\\\\x.kst"},
  };
  for (const auto& c : cases) {
    values.Profile = c.profile;
    EXPECT_EQ(ExpandPattern("C:\\B\\<profile>\\x.kst", values, March5th2008()), c.expected) << c.profile;
  }
}

// Only a single digit gains a leading zero; three or more digits stay whole.
TEST(TwoDigits, PadsOneDigit) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(10), "10");
  EXPECT_EQ(TwoDigits(999), "999");
  EXPECT_EQ(TwoDigits(65535), "65535");
}

// ParamCountOf subtracts the program name from the split count. Quotes group blanks into one
// parameter, an empty quoted parameter is not counted, and a backslash before a quote does not
// escape it, so a\" b is one parameter.
TEST(CommandLine, QuotesGroupAndBackslashesArePlain) {
  struct Case {
    const char* line;
    int count;
  };
  const Case cases[] = {
      {"kestrelle.exe", 0},
      {"\"C:\\Program Files\\Kestrelle\\kestrelle.exe\" batch.ini", 1},
      {"kestrelle.exe   \"my batch.ini\"  ", 1},
      {"kestrelle.exe a b", 2},
      {"kestrelle.exe \"\" batch.ini", 1},
      {"kestrelle.exe \"\"", 0},
      {"kestrelle.exe a\\\" b", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParamCountOf(c.line), c.count) << c.line;
}

}  // namespace
}  // namespace kestrelle
