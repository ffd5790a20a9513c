// The ANSI code page is Windows-1252 in the native build and in the test prefix; the expected
// bytes are those of Windows-1252.
#include "codepage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "windows1252.h"

namespace tbase {
namespace {

// On Windows every test is skipped unless the ANSI code page is 1252; elsewhere SetUp checks
// nothing.
class CodePage : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of Windows-1252";
#endif
  }
};

TEST_F(CodePage, CharactersTheCodePageLacksBecomeAQuestionMarkNeverALookAlike) {
  struct Case {
    const wchar_t* text;
    const char* ansi;
    bool exact;
  } const cases[] = {
      {L"", "", true},
      {L"C:\\Mail\\Inbox", "C:\\Mail\\Inbox", true},
      {L"J\u00FCrgen \u20AC", "J\xFCrgen \x80", true},
      {L"What?", "What?", true},
      // Best fit would give "L", "\\", ".", "A" and "8": each could name another path.
      {L"\u0141\u00F3d\u017A",
       "?\xF3"
       "d?",
       false},
      {L"a\uFF3Cb", "a?b", false},
      {L"x\uFF0E.", "x?.", false},
      {L"\uFF21", "?", false},
      {L"\u221E", "?", false},
      {L"\u4E2D", "?", false},
  };
  // Four views must agree for each case: ConvertToAnsi's text and exact flag, WideToAnsi's text
  // and SurvivesAnsi's answer.
  for (const auto& c : cases) {
    const AnsiText converted = ConvertToAnsi(c.text);
    EXPECT_EQ(converted.text, c.ansi);
    EXPECT_EQ(converted.exact, c.exact) << converted.text;
    EXPECT_EQ(WideToAnsi(c.text), c.ansi);
    EXPECT_EQ(SurvivesAnsi(c.text), c.exact) << converted.text;
    // Only exact cases are turned back to wide text, since a '?' put in for a missing character
    // cannot be undone.
    if (c.exact) {
      EXPECT_EQ(AnsiToWide(c.ansi), c.text);
    }
  }
}

TEST_F(CodePage, CharactersOutsideTheBasicPlaneAndLoneSurrogatesDoNotSurvive) {
  // The same character is one unit where wchar_t has 32 bits and a surrogate pair where it has 16.
  const std::wstring emoji = AnsiToWide("a") + (sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00")
                                                                     : std::wstring(1, static_cast<wchar_t>(0x1F600)));
  const AnsiText converted = ConvertToAnsi(emoji);
  EXPECT_FALSE(converted.exact);
  EXPECT_EQ(converted.text.substr(0, 1), "a");
  // A pair may become one question mark or two, so the test asks only that nothing but 'a' and '?'
  // appears.
  EXPECT_EQ(converted.text.find_first_not_of("a?"), std::string::npos) << converted.text;
  std::wstring lone = L"a";
  // A high surrogate with no low one after it.
  lone += static_cast<wchar_t>(0xD800);
  EXPECT_FALSE(SurvivesAnsi(lone));
  EXPECT_EQ(WideToAnsi(lone), "a?");
}

TEST_F(CodePage, Utf8BecomesAnsiAndBack) {
  struct Case {
    const char* utf8;
    const char* ansi;
    bool exact;
  } const cases[] = {
      {"", "", true},
      {"J\xC3\xBCrgen \xE2\x82\xAC", "J\xFCrgen \x80", true},
      // Malformed UTF-8 is not taken as ANSI.
      {"a\xFC"
       "b",
       "a?b", false},
      {"C:\\\xC5\x81\xC3\xB3"
       "d\xC5\xBA\\mail",
       "C:\\?\xF3"
       "d?\\mail",
       false},
      {"\xEF\xBC\xA1 \xE2\x88\x9E \xE4\xB8\xAD", "? ? ?", false},
      // A question mark that was there survives; a replacement character that was there does not.
      {"?", "?", true},
      {"\xEF\xBF\xBD", "?", false},
  };
  // Utf8ToAnsi and ConvertUtf8ToAnsi must give the same bytes; exact is false for a malformed byte
  // and for a replacement character in the input, but true for a question mark that was already
  // there.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    const AnsiText converted = ConvertUtf8ToAnsi(c.utf8);
    EXPECT_EQ(converted.text, c.ansi) << c.utf8;
    EXPECT_EQ(converted.exact, c.exact) << c.utf8;
  }
  EXPECT_EQ(AnsiToUtf8("J\xFCrgen \x80"), "J\xC3\xBCrgen \xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(Windows1252, EveryByteHasACharacterAndEveryCharacterItsByte) {
  EXPECT_EQ(Windows1252ToUnicode(0x41), U'A');
  EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Windows1252ToUnicode(0x9F), U'\u0178');
  EXPECT_EQ(Windows1252ToUnicode(0xA0), U'\u00A0');
  // Bytes with no character of their own map to the code point of the same number, and so the
  // round trip below holds for all 256 bytes.
  for (unsigned char unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(Windows1252ToUnicode(unassigned), static_cast<char32_t>(unassigned));
  }
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(UnicodeToWindows1252(Windows1252ToUnicode(byte)), byte) << b;
  }
  // A character that the code page lacks has no byte.
  EXPECT_FALSE(UnicodeToWindows1252(U'\u0141'));
  EXPECT_FALSE(UnicodeToWindows1252(U'\u0080'));  // its byte stands for the euro sign
  EXPECT_FALSE(UnicodeToWindows1252(U'\U0001F600'));
}

}  // namespace
}  // namespace tbase
