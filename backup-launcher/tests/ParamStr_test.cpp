// Command-line splitting. This file builds natively.
#include "ParamStr.h"

#include <gtest/gtest.h>

namespace {

using halvorin::SplitCommandLine;
using Params = std::vector<std::string>;

// Quotes only switch grouping on and off and are themselves dropped, so a"b c"d joins into one
// parameter; a backslash never escapes, so "C:\path\" closes its quote; a quoted empty pair adds
// no parameter; a tab or a control character such as \x01 splits; an unterminated quote runs to
// the end.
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
  // Streaming the line makes each failure name its own case.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

}  // namespace
