// Names and paths in UTF-8; builds natively, under the sanitizers.
#include "pathname.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace kestrelle {
namespace {

// What the type is for: text of unknown encoding never becomes a name by itself.
static_assert(!std::is_convertible_v<std::string, TPath>);
static_assert(!std::is_constructible_v<TPath, std::string>);
static_assert(!std::is_constructible_v<TPath, std::string_view>);
static_assert(!std::is_convertible_v<TPath, std::string>);
static_assert(!std::is_convertible_v<char (&)[260], TPath>);
template <class T>
concept JoinsAPath = requires(TPath path, T text) {
  path + text;
};
static_assert(JoinsAPath<TPath>);
static_assert(JoinsAPath<const char (&)[3]>);
static_assert(JoinsAPath<char>);
static_assert(!JoinsAPath<std::string>);
static_assert(!JoinsAPath<const char*>);

TEST(PathName, KeepsEveryCharacterFromWideToWide) {
  const std::wstring names[] = {
      L"C:\\users\\G\u0119\u015B\\AppData\\Roaming",
      L"e4mpty00.\u041F\u0443\u0441\u0442\u043E\u0439",
      L"\u9ED8\u8BA4\u914D\u7F6E",
      L"\U0001F468\u200D\U0001F469\u200D\U0001F467",  // an emoji sequence beyond the first plane
      L"Cafe\u0301",                                  // a decomposed accent stays decomposed
      L"caf\u00E9",
      L"",
  };
  for (const std::wstring& name : names) EXPECT_EQ(TPath::FromWide(name).Wide(), name);
}

TEST(PathName, TheCodePageEdgeSaysWhatItCannotHold) {
  // What the code page holds converts both ways exactly, as the stored formats need.
  const TPath held = TPath::FromAnsi("C:\\Profiles\\caf\xE9");
  EXPECT_EQ(held.Utf8(), "C:\\Profiles\\caf\xC3\xA9");
  EXPECT_TRUE(held.SurvivesAnsi());
  EXPECT_EQ(held.Ansi().text, "C:\\Profiles\\caf\xE9");
  // What it lacks becomes "?", never a look-alike that names another path.
  const TPath unheld = TPath::FromWide(L"C:\\G\u0119\u015B\\x\uFF3Cy");
  EXPECT_FALSE(unheld.SurvivesAnsi());
  EXPECT_EQ(unheld.Ansi().text, "C:\\G??\\x?y");
}

TEST(PathName, TextRulesCutAtSeparatorsOnly) {
  const TPath path = TPath::FromWide(L"C:\\\u041F\\a\\..\\\u00E9\u4E2D.txt");
  EXPECT_EQ(ExtractFilePath(path).Wide(), L"C:\\\u041F\\a\\..\\");
  EXPECT_EQ(ExtractFileName(path).Wide(), L"\u00E9\u4E2D.txt");
  EXPECT_EQ(FullPathOf(path).Wide(), L"C:\\\u041F\\\u00E9\u4E2D.txt");
  EXPECT_EQ(Trim(TPath::FromUtf8(std::string(" \xD0\x9F\t"))).Wide(), L"\u041F");
  EXPECT_EQ(("x\\" + TPath::FromWide(L"\u041F") + '\\' + "y").Wide(), L"x\\\u041F\\y");
  EXPECT_EQ(TPath("Mail"), TPath::FromUtf8(std::string("Mail")));
  EXPECT_LT(TPath("a"), TPath("b"));
}

}  // namespace
}  // namespace kestrelle
