// Text helpers; builds natively, under the sanitizers.
#include "ansistr.h"

#include <gtest/gtest.h>

namespace kestrelle {
namespace {

// Replacing backslash pairs checks that inserted text is not searched again. The SplitLines cases
// check that CR LF is removed, that an empty middle line is kept, and that a trailing LF or empty
// text adds no empty line.
TEST(Text, SplitAndReplace) {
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
