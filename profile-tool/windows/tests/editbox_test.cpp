// What the edit boxes hand to the rest of the tool: UTF-8 text, and the code page's text for a
// password.
#include "editbox.h"

#include <gtest/gtest.h>

#include "application.h"
#include "heslo.h"

namespace kestrelle {
namespace {

// A name typed or pasted into an edit box can hold characters that the code page lacks. Text()
// keeps every one of them. The code page's text, which only a password takes, turns each into
// "?", which no path can hold: a best fit would turn the full-width reverse solidus into "\" and
// the full-width full stop into ".", so that "a\uFF3C\uFF0E\uFF0Eb" would name "a\..b".
TEST(EditBox, TextKeepsEveryCharacterAndTheCodePagesTextMarksWhatItLacks) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of Windows-1252";
  auto form = fw::CreateForm(Form5);
  TEdit& edit = Form5->Edit1;
  ASSERT_NE(edit.Handle(), nullptr);
  struct Case {
    const wchar_t* typed;
    const char* utf8;
    const char* ansi;
    bool survives;
  } const cases[] = {
      {L"C:\\Backups\\Mail", "C:\\Backups\\Mail", "C:\\Backups\\Mail", true},
      {L"J\u00FCrgen \u20AC", "J\xC3\xBCrgen \xE2\x82\xAC", "J\xFCrgen \x80", true},
      {L"a\uFF3C\uFF0E\uFF0Eb",
       "a\xEF\xBC\xBC\xEF\xBC\x8E\xEF\xBC\x8E"
       "b",
       "a???b", false},
      {L"\u0141\u00F3d\u017A",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "?\xF3"
       "d?",
       false},
      {L"\uFF21\u221E", "\xEF\xBC\xA1\xE2\x88\x9E", "??", false},
  };
  for (const auto& c : cases) {
    // As the user's typing leaves it: in the window, not through the control's own setter.
    ASSERT_TRUE(SetWindowTextW(edit.Handle(), c.typed));
    EXPECT_EQ(edit.Text(), c.utf8);
    EXPECT_EQ(edit.AnsiText(), c.ansi);
    EXPECT_EQ(edit.TextSurvives(), c.survives);
  }
  edit.SetText("J\xC3\xBCrgen");
  EXPECT_EQ(edit.Caption(), L"J\u00FCrgen");
}

}  // namespace
}  // namespace kestrelle
