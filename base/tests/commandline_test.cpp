/*
 * Table test of SplitCommandLine. Blanks, tabs and control characters separate parameters, and
 * quotes group text and are removed even in the middle of a word. Backslashes stay ordinary before
 * a quote, and an unterminated quote runs to the end of the line. The s suffix keeps an embedded
 * NUL in the std::string, and the split literal keeps 'b' out of the \x01 escape.
 */
#include "commandline.h"

#include <gtest/gtest.h>

namespace tbase {
namespace {

using Params = std::vector<std::string>;

TEST(SplitCommandLine, QuotesGroupAndBackslashesStayOrdinary) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    Params expected;
  } const cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\h.exe\" \"D:\\My Backups\\#date#\" /days:5",
       {"C:\\Program Files\\h.exe", "D:\\My Backups\\#date#", "/days:5"}},
      {"\"C:\\Kes trelle\\k.exe\" \"sub dir\\b.ini\" a\"b c\"d C:\\x\\\\",
       {"C:\\Kes trelle\\k.exe", "sub dir\\b.ini", "ab cd", "C:\\x\\\\"}},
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
      // An empty parameter ends the list, as the class library counts them.
      {"prog a \"", {"prog", "a"}},
      {"prog a \" b", {"prog", "a", " b"}},
      // The line ends at a NUL, inside quotes too.
      {"prog a\0b c"s, {"prog", "a"}},
      {"prog \"a\0b\" c"s, {"prog", "a"}},
  };
  // Each line's whole result is compared with its expected vector, and the line is printed on
  // failure.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace tbase
