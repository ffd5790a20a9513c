/*
 * Tests Tl10n against language files written into temporary folders: each test writes INI-style
 * text, builds a Tl10n on that path and reads back texts, font and charset. The lookup order the
 * tests show is that a non-empty, trimmed value from the file wins, and otherwise the built-in
 * table answers. A missing file leaves only the built-in answers. Two tests read files beside the
 * program, one through the shared L10n() instance and one through the shipped file.
 */
#include "l10n.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "sysfiles.h"

namespace kestrelle {
namespace {

class LanguageFile : public ::testing::Test {
 protected:
  // Each call takes a new temp folder, so two files written in one test, such as ansi and marked
  // below, never overwrite each other.
  TPath Write(const std::string& content) {
    const std::string path = test::NewTempFolder(folders_) + "Default.lng";
    folders_.File(path, content);
    return test::P(path);
  }
  test::TFolderFixture folders_;
};

TEST_F(LanguageFile, EmptyOrMissingValuesGiveTheBuiltInText) {
  // LANG_WARNING is empty and falls back to the built-in text, while the padding around the button
  // text is trimmed away.
  Tl10n l10n(Write("[TForm1]\r\nLANG_WARNING=\r\nLANG_QUESTION=Frage\r\nLANG_BUTTON_1=  Weiter >  \r\n"));
  EXPECT_EQ(l10n.GetText("TForm1", "LANG_WARNING"), "Warning");
  EXPECT_EQ(l10n.GetText("TForm1", "LANG_QUESTION"), "Frage");
  EXPECT_EQ(l10n.GetText("TForm1", "LANG_BUTTON_1"), "Weiter >");
  EXPECT_EQ(l10n.GetText("TForm1", "LANG_ERROR"), "Error");
  // Names in the file match without regard to case; the built-in table does not.
  EXPECT_EQ(l10n.GetText("tform1", "lang_question"), "Frage");
  // The file lookup ignores case and finds only the empty value, and the built-in table has no
  // exact match for the lower-case key, so the result is the empty string.
  EXPECT_EQ(l10n.GetText("TForm1", "lang_warning"), "");
  // LANG_CAPTION has built-in texts that differ by section.
  EXPECT_EQ(l10n.GetText("TForm4", "LANG_CAPTION"), "Set password");
  EXPECT_EQ(l10n.GetText("TForm5", "LANG_CAPTION"), "Enter ZIP Password");

  // No Default.lng is written into the "none" folder, so the constructor is handed a path with no
  // file.
  Tl10n missing(test::P(folders_.Folder(test::NewTempFolder(folders_) + "none") + "\\Default.lng"));
  EXPECT_EQ(missing.GetText("Kestrelle14", "LANG_PORTABLE_APPS"), "Portable applications");
  EXPECT_EQ(missing.GetFontName(), "");
  // With no file the charset is 1, which is the built-in value for Common/DefaultCharset.
  EXPECT_EQ(missing.GetCharset(), 1);
}

TEST_F(LanguageFile, TextsInTheCodePageAndBehindAByteOrderMarkComeBackInUtf8) {
  // A file as the language files have always been saved, and one saved as UTF-8 with a mark.
  Tl10n ansi(Write("[TForm1]\r\nLANG_QUESTION=Fr\xE4ge \xA9\r\n"));
  // Without a byte-order mark the bytes are read in the system code page and converted, so each
  // single byte comes back as a multi-byte UTF-8 sequence.
  EXPECT_EQ(ansi.GetText("TForm1", "LANG_QUESTION"), "Fr\xC3\xA4ge \xC2\xA9");
  // With the mark, the bytes are kept as they stand, and the mark must not become part of the
  // first section name, or [TForm1] would not be found.
  Tl10n marked(Write("\xEF\xBB\xBF[TForm1]\r\nLANG_QUESTION=\xD0\x92\xD0\xBE\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81\r\n"));
  EXPECT_EQ(marked.GetText("TForm1", "LANG_QUESTION"), "\xD0\x92\xD0\xBE\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81");
}

TEST_F(LanguageFile, FormatInsertsTheArgumentOnce) {
  Tl10n l10n(Write("[Kestrelle14]\r\nLANG_DETEKCE=%s und %s\r\n"));
  // Only the first %s is replaced, and the second stays literal.
  EXPECT_EQ(l10n.GetTextFmt("Kestrelle14", "LANG_DETEKCE", "Mozilla Firefox"), "Mozilla Firefox und %s");
  Tl10n builtin(Write(""));
  // An empty file falls back to the built-in format, and the %s inside the argument is not
  // expanded again.
  EXPECT_EQ(builtin.GetTextFmt("Kestrelle14", "LANG_DETEKCE", "Mozilla %s"),
            "Mozilla %s is running. Exit it and click the Retry button.");
}

TEST_F(LanguageFile, FontAndCharset) {
  struct Case {
    const char* common;
    const char* font;
    int32_t charset;
  };
  // "0x10" reading as 16 shows that a prefixed number is accepted, while "EE" and an empty value
  // both give 1.
  const Case cases[] = {
      {"Font=Tahoma\r\nDefaultCharset=238\r\n", "Tahoma", 238},
      {"Font=\r\nDefaultCharset=\r\n", "", 1},
      // A charset that is no whole number must not break every window.
      {"Font=Arial CE\r\nDefaultCharset=EE\r\n", "Arial CE", 1},
      {"DefaultCharset=0x10\r\n", "", 16},
  };
  for (const auto& c : cases) {
    Tl10n l10n(Write(std::string("[Common]\r\n") + c.common));
    EXPECT_EQ(l10n.GetFontName(), c.font) << c.common;
    EXPECT_EQ(l10n.GetCharset(), c.charset) << c.common;
  }
  Tl10n noCommon(Write("[TForm1]\r\nLANG_OK=x\r\n"));
  EXPECT_EQ(noCommon.GetFontName(), "");
  EXPECT_EQ(noCommon.GetCharset(), 1);
}

TEST(ProgramLanguageFile, SitsBesideTheProgram) {
  // L10n() hands back one shared instance, which is why both calls give the same address.
  EXPECT_EQ(L10n().FileName(), GetProgramFolder() + "Default.lng");
  EXPECT_EQ(&L10n(), &L10n());
}

TEST(ShippedLanguageFile, ReadsBackEveryBuiltInTextThroughTheSystem) {
  // The build copies the shipped file beside the programs.
  const TPath shipped = GetProgramFolder() + "..\\bin\\Default.lng";
  ASSERT_TRUE(FileExists(shipped)) << shipped.Utf8();
  Tl10n l10n(shipped);
  // Every built-in text must equal what the system's INI reading returns from the shipped file, so
  // the table and the file stay in step.
  for (const auto& t : Tl10n::BuiltinTexts()) {
    EXPECT_EQ(l10n.GetText(t.Section, t.Key), t.Text) << t.Section << " " << t.Key;
  }
}

}  // namespace
}  // namespace kestrelle
