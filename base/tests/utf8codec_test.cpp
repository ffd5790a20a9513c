/*
 * Checks the UTF-8 codec against its contract: each byte that begins no well-formed sequence
 * becomes one U+FFFD, encoding replaces surrogates and values above U+10FFFF, and wide and UTF-16
 * text pair surrogates where the platform needs them and replace unpaired ones.
 */
#include "utf8codec.h"

#include <gtest/gtest.h>

namespace tbase {
namespace {

TEST(Utf8, DecodingReplacesEveryByteThatBeginsNoWellFormedSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  } const cases[] = {
      {"empty", "", U""},
      {"ascii", "abc", U"abc"},
      {"two, three and four bytes", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00FC\u20AC\U0001F600"},
      {"largest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"broken lead, then a truncated four-byte sequence", "a\xC3\x28\xF0\x9F", U"a\uFFFD(\uFFFD\uFFFD"},
      {"latin-1 byte",
       "a\xFC"
       "b",
       U"a\uFFFDb"},
      {"stray continuation", "\x80", U"\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 and FF", "\xF5\xFF", U"\uFFFD\uFFFD"},
      {"zero byte", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded) << c.name;
    // IsValidUtf8 must agree with the decoder: text is valid exactly when decoding inserts a
    // replacement nowhere, which holds here because no case's well-formed input carries U+FFFD
    // itself.
    EXPECT_EQ(IsValidUtf8(c.bytes), c.decoded.find(U'\uFFFD') == std::u32string::npos) << c.name;
  }
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself is well-formed
}

TEST(Utf8, EncodingIsAlwaysWellFormed) {
  EXPECT_EQ(EncodeUtf8(U"a\u00FC\u20AC\U0001F600"), "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::string out;
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Takes the values on each side of every length switch in AppendUtf8 (0x80, 0x800, 0x10000) and
  // round-trips them through the decoder.
  const std::string all = EncodeUtf8(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000");
  EXPECT_EQ(DecodeUtf8(all), U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000");
}

TEST(Utf8, WideTextRoundTripsAndUnpairedSurrogatesBecomeReplacements) {
  const std::wstring wide = Utf8ToWide("J\xC3\xBCrgen \xF0\x9F\x98\x80");
  // wchar_t is two bytes on Windows, so a code point above U+FFFF becomes a surrogate pair there
  // and one character in the native build.
  if constexpr (sizeof(wchar_t) == 2) {
    EXPECT_EQ(wide, L"J\u00FCrgen \xD83D\xDE00");
  } else {
    EXPECT_EQ(wide, L"J\u00FCrgen \U0001F600");
  }
  EXPECT_EQ(WideToUtf8(wide), "J\xC3\xBCrgen \xF0\x9F\x98\x80");
  // A high surrogate followed by a non-surrogate and a low surrogate with nothing before it are
  // both unpaired, so each becomes one U+FFFD.
  std::wstring lone;
  lone += static_cast<wchar_t>(0xD800);
  lone += L'x';
  lone += static_cast<wchar_t>(0xDC00);
  EXPECT_EQ(WideToUtf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide("\xC0"), L"\xFFFD");
  EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(Utf8, Utf16UnitsOnEveryPlatform) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xBC\xF0\x9F\x98\x80\xC0"), u"a\u00FC\xD83D\xDE00\xFFFD");
  EXPECT_EQ(Utf16ToUtf8(u"a\u00FC\xD83D\xDE00"), "a\xC3\xBC\xF0\x9F\x98\x80");
  // A low surrogate comes first and a high surrogate comes last with no unit after it, so neither
  // can pair.
  const char16_t lone[] = {0xDC00, u'x', 0xD800, 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tbase
