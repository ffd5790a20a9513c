// Built-in texts and the shipped "Default.lng"; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "initext.h"
#include "l10n.h"

namespace kestrelle {
namespace {

// Each section/key pair may appear only once, but one key may occur in several sections; the count
// of 214 distinct keys pins the table's size, so an added or dropped text is noticed.
TEST(BuiltinTexts, HoldEveryKeyOnce) {
  std::set<std::string> keys;
  std::set<std::pair<std::string, std::string>> asked;
  for (const auto& t : Tl10n::BuiltinTexts()) {
    keys.insert(t.Key);
    EXPECT_TRUE(asked.insert({t.Section, t.Key}).second) << t.Section << " " << t.Key;
  }
  EXPECT_EQ(keys.size(), 214u);
}

TEST(BuiltinTexts, KeysCompareExactlyAndOnlyTheCaptionDependsOnTheSection) {
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_WARNING"), "Warning");
  EXPECT_EQ(Tl10n::GetDefaultText("Kestrelle14", "LANG_WARNING"), "Warning");
  // Built-in lookup is case-sensitive, so a lower-case key gives the same empty result as an
  // unknown key.
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "lang_warning"), "");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_NO_SUCH_KEY"), "");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm4", "LANG_CAPTION"), "Set password");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm5", "LANG_CAPTION"), "Enter ZIP Password");
  // TForm1 gets the same caption as TForm5, while TForm4 has its own.
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_CAPTION"), "Enter ZIP Password");
  EXPECT_EQ(Tl10n::GetDefaultText("Common", "DefaultCharset"), "1");
  EXPECT_EQ(Tl10n::GetDefaultText("Common", "Font"), "");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_END_FILE"), "The backup file is corrupted.  The program will exit.");
  EXPECT_EQ(Tl10n::GetDefaultText("Kestrelle14", "LANG_PORTABLE_APPS"), "Portable applications");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_ONLYPROFIL"), "(profiles only)");
}

TEST(BuiltinTexts, FormatReplacesOnlyTheFirstPercentS) {
  EXPECT_EQ(FormatFirst(Tl10n::GetDefaultText("Kestrelle14", "LANG_DETEKCE"), "Mozilla Firefox"),
            "Mozilla Firefox is running. Exit it and click the Retry button.");
  // Only the first exact "%s" is replaced, and the inserted argument is not scanned again; an
  // upper-case "%S" is no placeholder.
  EXPECT_EQ(FormatFirst("%s and %s", "a"), "a and %s");
  EXPECT_EQ(FormatFirst("%s!", "%s %d"), "%s %d!");
  EXPECT_EQ(FormatFirst("%S none", "a"), "%S none");
}

TEST(BuiltinTexts, CharsetThatIsNoWholeNumberIsTheDefault) {
  // Only a whole number is taken; letters, a fraction or empty text give 1.
  EXPECT_EQ(CharsetFromText("238"), 238);
  EXPECT_EQ(CharsetFromText("0"), 0);
  EXPECT_EQ(CharsetFromText("EE"), 1);
  EXPECT_EQ(CharsetFromText("1.5"), 1);
  EXPECT_EQ(CharsetFromText(""), 1);
}

// Reads the file byte for byte from the source tree; if the file is missing, the result is an
// empty string, which the ASSERT below catches.
std::string ReadShipped(const char* name) {
  std::ifstream in(std::string(KESTRELLE_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShippedLanguageFile, HasEveryKeyWithItsEnglishText) {
  const std::string text = ReadShipped("Default.lng");
  ASSERT_FALSE(text.empty());
  TIniText ini(text);
  for (const auto& t : Tl10n::BuiltinTexts()) {
    // Checking existence on its own tells a missing key apart from a wrong text in the failure
    // output, since the "?" default could otherwise hide which case failed.
    EXPECT_TRUE(ini.ValueExists(t.Section, t.Key)) << t.Section << " " << t.Key;
    EXPECT_EQ(ini.ReadString(t.Section, t.Key, "?"), t.Text) << t.Section << " " << t.Key;
  }
}

}  // namespace
}  // namespace kestrelle
