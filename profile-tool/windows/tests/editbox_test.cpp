// What the edit boxes hand to the rest of the tool, which works in the ANSI code page.
#include "editbox.h"

#include <gtest/gtest.h>

#include "application.h"
#include "heslo.h"

namespace kestrelle {
namespace {

// A name typed or pasted into an edit box can hold characters that the code page lacks. Each must
// become "?", which no path can hold: a best fit would turn the full-width reverse solidus into
// "\" and the full-width full stop into ".", so that "a\uFF3C\uFF0E\uFF0Eb" would name "a\..b".
TEST(EditBox, CharactersTheCodePageLacksBecomeQuestionMarks) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of Windows-1252";
  auto form = fw::CreateForm(Form5);
  TEdit& edit = Form5->Edit1;
  ASSERT_NE(edit.Handle(), nullptr);
  struct Case {
    const wchar_t* typed;
    const char* text;
  } const cases[] = {
      {L"C:\\Backups\\Mail", "C:\\Backups\\Mail"},
      {L"J\u00FCrgen \u20AC", "J\xFCrgen \x80"},
      {L"a\uFF3C\uFF0E\uFF0Eb", "a???b"},
      {L"\u0141\u00F3d\u017A",
       "?\xF3"
       "d?"},
      {L"\uFF21\u221E", "??"},
  };
  for (const auto& c : cases) {
    // As the user's typing leaves it: in the window, not through the control's own setter.
    ASSERT_TRUE(SetWindowTextW(edit.Handle(), c.typed));
    EXPECT_EQ(edit.Text(), c.text);
  }
  edit.SetText("J\xFCrgen");
  EXPECT_EQ(edit.Caption(), L"J\u00FCrgen");
}

}  // namespace
}  // namespace kestrelle
