// Built-in texts and the shipped "Default.lng"; builds natively, under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "initext.h"
#include "l10n.h"

namespace kestrelle {
namespace {

TEST(BuiltinTexts, HoldEveryKeyOnce) {
  std::set<std::pair<std::string, std::string>> asked;
  for (const auto& t : Tl10n::BuiltinTexts()) {
    EXPECT_TRUE(asked.insert({t.Section, t.Key}).second) << t.Section << " " << t.Key;
  }
}

TEST(BuiltinTexts, KeysCompareExactlyAndOnlyTheCaptionDependsOnTheSection) {
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_WARNING"), "Warning");
  EXPECT_EQ(Tl10n::GetDefaultText("Kestrelle14", "LANG_WARNING"), "Warning");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "lang_warning"), "");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm1", "LANG_NO_SUCH_KEY"), "");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm4", "LANG_CAPTION"), "Set password");
  EXPECT_EQ(Tl10n::GetDefaultText("TForm5", "LANG_CAPTION"), "Enter ZIP Password");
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
  EXPECT_EQ(FormatFirst("%s and %s", "a"), "a and %s");
  EXPECT_EQ(FormatFirst("%s!", "%s %d"), "%s %d!");
  EXPECT_EQ(FormatFirst("%S none", "a"), "%S none");
}

TEST(BuiltinTexts, CharsetThatIsNoWholeNumberIsTheDefault) {
  EXPECT_EQ(CharsetFromText("238"), 238);
  EXPECT_EQ(CharsetFromText("0"), 0);
  EXPECT_EQ(CharsetFromText("EE"), 1);
  EXPECT_EQ(CharsetFromText("1.5"), 1);
  EXPECT_EQ(CharsetFromText(""), 1);
}

std::string ReadShipped(const char* name) {
  std::ifstream in(std::string(KESTRELLE_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A key that the program asks for, as its sources name it.
struct TAskedKey {
  std::string File;
  std::string Section;  // empty for a key kept in a table, whose call names the section
  std::string Key;
};

// The text of the string literal that starts at text[at] (a quote) when it can be a key: letters,
// digits and "_" only; end is set to the position after it.
std::optional<std::string> KeyLiteralAt(const std::string& text, size_t at, size_t& end) {
  const size_t close = text.find('"', at + 1);
  if (close == std::string::npos) return std::nullopt;
  end = close + 1;
  const std::string literal = text.substr(at + 1, close - at - 1);
  const bool word = !literal.empty() && std::all_of(literal.begin(), literal.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  if (!word) return std::nullopt;
  return literal;
}

size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Every key that a source file asks the texts for: the section and key of each GetText and
// GetTextFmt call that names both, and every other "LANG_" literal, which tables of keys hold for
// calls that name the section.
std::vector<TAskedKey> KeysAskedIn(const std::string& file, const std::string& text) {
  std::vector<TAskedKey> keys;
  std::set<size_t> inCalls;
  for (const std::string call : {"GetText(", "GetTextFmt("}) {
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      size_t pos = SkipBlanks(text, at + call.size());
      size_t end = 0;
      if (pos >= text.size() || text[pos] != '"') continue;
      const std::optional<std::string> section = KeyLiteralAt(text, pos, end);
      pos = SkipBlanks(text, end);
      if (!section || pos >= text.size() || text[pos] != ',') continue;
      pos = SkipBlanks(text, pos + 1);
      if (pos >= text.size() || text[pos] != '"') continue;
      const std::optional<std::string> key = KeyLiteralAt(text, pos, end);
      if (!key) continue;
      inCalls.insert(pos);
      keys.push_back({file, *section, *key});
    }
  }
  for (size_t at = text.find("\"LANG_"); at != std::string::npos; at = text.find("\"LANG_", at + 1)) {
    size_t end = 0;
    const std::optional<std::string> key = KeyLiteralAt(text, at, end);
    if (key && !inCalls.contains(at)) keys.push_back({file, "", *key});
  }
  return keys;
}

// The program's own sources: every folder of the profile tool but the tests'.
std::vector<TAskedKey> KeysTheProgramAsksFor() {
  namespace fs = std::filesystem;
  std::vector<TAskedKey> keys;
  for (auto entry = fs::recursive_directory_iterator(fs::path(KESTRELLE_SOURCE_DIR));
       entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->is_directory() && entry->path().filename() == "tests") {
      entry.disable_recursion_pending();
      continue;
    }
    const fs::path extension = entry->path().extension();
    if (!entry->is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry->path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<TAskedKey> found = KeysAskedIn(entry->path().filename().string(), text);
    keys.insert(keys.end(), found.begin(), found.end());
  }
  return keys;
}

TEST(ShippedLanguageFile, HoldsEveryKeyTheProgramAsksFor) {
  const std::string text = ReadShipped("Default.lng");
  ASSERT_FALSE(text.empty());
  TIniText ini(text);
  // In the file and among the built-in texts, in the section that the call names or, for a key
  // of a table, in any. A literal may also be the stem of numbered keys ("LANG_CHECKBOX" and
  // the box's number).
  const auto holds = [&](const TAskedKey& asked) {
    for (const auto& t : Tl10n::BuiltinTexts()) {
      if (!asked.Section.empty() && asked.Section != t.Section) continue;
      const std::string_view key(t.Key);
      const bool numbered = key.size() > asked.Key.size() && key.starts_with(asked.Key) &&
                            std::all_of(key.begin() + static_cast<std::ptrdiff_t>(asked.Key.size()), key.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
      if ((key == asked.Key || numbered) && ini.ValueExists(t.Section, t.Key)) return true;
    }
    return false;
  };
  const std::vector<TAskedKey> keys = KeysTheProgramAsksFor();
  // The scan must find the calls, or the test would pass on nothing.
  ASSERT_GT(keys.size(), 100u);
  for (const TAskedKey& asked : keys) {
    EXPECT_TRUE(holds(asked)) << asked.File << ": " << (asked.Section.empty() ? "(a table)" : asked.Section) << " "
                              << asked.Key;
  }
}

TEST(ShippedLanguageFile, HasEveryKeyWithItsEnglishText) {
  const std::string text = ReadShipped("Default.lng");
  ASSERT_FALSE(text.empty());
  TIniText ini(text);
  for (const auto& t : Tl10n::BuiltinTexts()) {
    EXPECT_TRUE(ini.ValueExists(t.Section, t.Key)) << t.Section << " " << t.Key;
    EXPECT_EQ(ini.ReadString(t.Section, t.Key, "?"), t.Text) << t.Section << " " << t.Key;
  }
}

}  // namespace
}  // namespace kestrelle
