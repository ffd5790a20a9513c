// The path texts of the wizard's file pages; builds natively, under the sanitizers.
#include "pathtext.h"

#include <gtest/gtest.h>

namespace kestrelle {
namespace {

TEST(PathText, RemoveInvalidFileNameCharsLeavesOutOnlyItsFive) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"backup.kst", "backup.kst"},
      {"a<b>c?d|e^f:g*h", "abcdef:g*h"},
      {"<>?|^", ""},
      // The profile placeholder of the file-name pattern loses its brackets only.
      {"firefox-<profile>-2024.kst", "firefox-profile-2024.kst"},
      {"C:\\x/y\"z.kst", "C:\\x/y\"z.kst"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveInvalidFileNameChars(c.name), c.expected) << c.name;
}

TEST(PathText, ShortenedPathsKeepTheirHeadAndTail) {
  const std::string path31(31, 'x');
  const std::string path32 = "C:\\" + std::string(29, 'y');
  EXPECT_EQ(ShortenPath(""), "");
  EXPECT_EQ(ShortenPath(path31), path31);
  EXPECT_EQ(ShortenPath(path32), "C:\\..." + path32.substr(1));
  EXPECT_EQ(ShortenPath(path32).size(), 37u);
  EXPECT_EQ(ShortenPath("D:\\" + std::string(200, 'z') + "\\end.kst").size(), 37u);

  const std::string path39 = "C:\\" + std::string(36, 'a');
  const std::string path40 = path39 + "b";
  EXPECT_EQ(ShortDisplay(path39, 36), path39);
  EXPECT_EQ(ShortDisplay(path40, 36), "C:\\..." + path40.substr(4));
  const std::string backup = "C:\\Documents and Settings\\user\\Backups\\firefox.kst";
  EXPECT_EQ(ShortDisplay(backup, 36), "C:\\...nd Settings\\user\\Backups\\firefox.kst");
  EXPECT_EQ(ShortDisplay(backup, 33), "C:\\...Settings\\user\\Backups\\firefox.kst");
}

TEST(PathText, ChangeFileExtTouchesTheFileNamePartOnly) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\a\\c.zip", "C:\\a\\c.kst"},
      {"C:\\a.b\\c", "C:\\a.b\\c.kst"},  // a dot of a folder is no extension
      {"C:\\a\\c.tar.gz", "C:\\a\\c.tar.kst"},
      {"C:\\a\\c.", "C:\\a\\c.kst"},
      {"C:\\a\\.hidden", "C:\\a\\.kst"},
      {"C:\\a.b\\", "C:\\a.b\\.kst"},
      {"C:c.zip", "C:c.kst"},
      {"C:.b", "C:.kst"},
      {"c", "c.kst"},
      {"", ".kst"},
      {"\\\\server\\share.x\\f", "\\\\server\\share.x\\f.kst"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.path, ".kst"), c.expected) << c.path;
  EXPECT_EQ(ChangeFileExt("C:\\a\\c.zip", ""), "C:\\a\\c");
}

}  // namespace
}  // namespace kestrelle
