// Text helpers; builds natively, under the sanitizers.
#include "ansistr.h"

#include <gtest/gtest.h>

namespace kestrelle {
namespace {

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

TEST(Text, FullPathTakesOutDotsWithoutLeavingTheRoot) {
  struct Case {
    const char* path;
    const char* full;
  } cases[] = {
      {"C:\\P\\Profiles\\abc.default\\/../../../MailStore/pop", "C:\\MailStore\\pop"},
      {"C:\\a\\.\\b\\\\c\\", "C:\\a\\b\\c"},
      {"c:/a/b/..", "c:\\a"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:\\a\\..", "C:\\"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\a\\..\\..\\b", "\\\\server\\share\\b"},
      {"//server/share/./x", "\\\\server\\share\\x"},
      // Names of dots that are no "." or ".." are names.
      {"C:\\a\\...\\.x", "C:\\a\\...\\.x"},
      // Not absolute: only the separators are made one.
      {"a\\..\\b", "a\\..\\b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPathOf(c.path), c.full) << c.path;
}

}  // namespace
}  // namespace kestrelle
