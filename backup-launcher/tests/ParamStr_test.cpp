// Command-line splitting and number reading. This file builds natively.
#include "ParamStr.h"

#include <gtest/gtest.h>

namespace {

using halvorin::SplitCommandLine;
using halvorin::TryStrToInt;
using Params = std::vector<std::string>;

TEST(SplitCommandLine, QuotesGroupAndBackslashesStayOrdinary) {
  struct Case {
    const char* line;
    Params expected;
  } const cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\h.exe\" \"D:\\My Backups\\#date#\" /days:5",
       {"C:\\Program Files\\h.exe", "D:\\My Backups\\#date#", "/days:5"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog C:\\path\\ \"x\"", {"prog", "C:\\path\\", "x"}},
      {"prog \"C:\\path\\\" next", {"prog", "C:\\path\\", "next"}},
      {"prog \"\" x", {"prog", "x"}},
      {"prog \"\"\"\" x", {"prog", "x"}},
      {"prog\ta\x01"
       "b",
       {"prog", "a", "b"}},
      {"prog \"unterminated blank", {"prog", "unterminated blank"}},
      {"prog /debug:\"C:\\My Logs\\run.log\"", {"prog", "/debug:C:\\My Logs\\run.log"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(TryStrToInt, DecimalAndHexadecimalWholeTexts) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } const cases[] = {
      {"7", true, 7},
      {"  7", true, 7},
      {"7 ", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"$A", true, 10},
      {"x1f", true, 31},
      {"X1F", true, 31},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"-5", true, -5},
      {"+5", true, 5},
      {"$", false, 0},
      {"0x", false, 0},
      {"12a", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"$FFFFFFFF", true, -1},
      {"$100000000", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
