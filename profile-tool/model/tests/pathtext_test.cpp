// The path texts of the wizard's file pages; builds natively, under the sanitizers.
#include "pathtext.h"

#include <gtest/gtest.h>

namespace kestrelle {
namespace {

// Builds a TPath from UTF-8 so that the cases can be written as narrow literals.
TPath U(std::string_view utf8) {
  return TPath::FromUtf8(utf8);
}

// Only <, >, ?, | and ^ are dropped; colon, star, backslash, slash and quote stay as they are.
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
  for (const Case& c : cases) EXPECT_EQ(RemoveInvalidFileNameChars(U(c.name)).Utf8(), c.expected) << c.name;
}

// ShortenPath keeps up to 31 characters; a 32-character path becomes its first three characters,
// "..." and its last 31, which is 37 in all. ShortDisplay(path, n) keeps a path of up to n + 3
// characters and otherwise keeps the first three, "..." and the last n, so a 50-character path
// with n = 36 ends in "nd Settings...".
TEST(PathText, ShortenedPathsKeepTheirHeadAndTail) {
  const std::string path31(31, 'x');
  const std::string path32 = "C:\\" + std::string(29, 'y');
  EXPECT_EQ(ShortenPath(U("")).Utf8(), "");
  EXPECT_EQ(ShortenPath(U(path31)).Utf8(), path31);
  EXPECT_EQ(ShortenPath(U(path32)).Utf8(), "C:\\..." + path32.substr(1));
  EXPECT_EQ(ShortenPath(U(path32)).Utf8().size(), 37u);
  EXPECT_EQ(ShortenPath(U("D:\\" + std::string(200, 'z') + "\\end.kst")).Utf8().size(), 37u);

  const std::string path39 = "C:\\" + std::string(36, 'a');
  const std::string path40 = path39 + "b";
  EXPECT_EQ(ShortDisplay(U(path39), 36).Utf8(), path39);
  EXPECT_EQ(ShortDisplay(U(path40), 36).Utf8(), "C:\\..." + path40.substr(4));
  const std::string backup = "C:\\Documents and Settings\\user\\Backups\\firefox.kst";
  EXPECT_EQ(ShortDisplay(U(backup), 36).Utf8(), "C:\\...nd Settings\\user\\Backups\\firefox.kst");
  EXPECT_EQ(ShortDisplay(U(backup), 33).Utf8(), "C:\\...Settings\\user\\Backups\\firefox.kst");
}

TEST(PathText, ShortenedNamesCountCharactersNotBytes) {
  // Thirty-one Cyrillic letters are 62 bytes and still fit; one more is cut, and never inside a
  // letter.
  std::wstring letters;
  for (int i = 0; i < 31; ++i) letters += L'\u0416';
  EXPECT_EQ(ShortenPath(TPath::FromWide(letters)).Wide(), letters);
  const std::wstring longer = L"C:\\\u041F" + letters;
  EXPECT_EQ(ShortenPath(TPath::FromWide(longer)).Wide(), L"C:\\..." + letters);
  const std::wstring emoji = L"D:\\" + std::wstring(40, L'x') + L"\U0001F600.kst";
  // With n = 5 the tail is the emoji plus ".kst": the emoji counts as one character, not two
  // UTF-16 units, and is kept whole.
  EXPECT_EQ(ShortDisplay(TPath::FromWide(emoji), 5).Wide(), L"D:\\...\U0001F600.kst");
}

// The extension is what follows the last dot after the last backslash or drive colon, even a
// leading dot. With no such dot the new extension is appended.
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
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(U(c.path), ".kst").Utf8(), c.expected) << c.path;
  // An empty new extension removes the old one together with its dot.
  EXPECT_EQ(ChangeFileExt("C:\\a\\c.zip", "").Utf8(), "C:\\a\\c");
}

}  // namespace
}  // namespace kestrelle
