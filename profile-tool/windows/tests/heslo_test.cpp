/*
 * Tests the two password dialogs and the message-box helpers: Form4 takes a new password twice,
 * and Form5 takes an archive password under one of three prompts. Each dialog test first posts its
 * steps with WhenShown and then calls the blocking Ask function, so the steps run inside the
 * dialog's modal loop, fill the edits and click buttons. When the dialog closes, the test checks
 * the returned TPasswordAnswer and the boxes that TBoxScript recorded. boxes_ collects every box
 * shown while it lives, so each case clears it first.
 */
#include "heslo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "application.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

using test::Click;

// Makes both dialog forms anew for each test, so that every test starts with edits and captions as
// the forms create them.
class Passwords : public ::testing::Test {
 protected:
  void SetUp() override {
    form4_ = fw::CreateForm(Form4);
    form5_ = fw::CreateForm(Form5);
  }
  void TearDown() override { fw::App().ResetTerminated(); }

  // Runs `steps` inside the dialog's modal loop once the dialog shows.
  static void WhenShown(fw::Form& dialog, std::function<void()> steps) {
    // The lambda is only queued here. It runs when a message loop takes it, which is the dialog's
    // own modal loop once the Ask call blocks, so WhenShown must come before that call, and
    // `dialog` is held by reference.
    tessatest::PostToLoop([&dialog, steps = std::move(steps)] {
      // Controls are touched only once the window is visible. A failed wait ends the posted lambda
      // before `steps` runs.
      ASSERT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(dialog.Handle()) != FALSE; }));
      steps();
    });
  }

  test::TBoxScript boxes_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TForm5> form5_;
};

// Each box takes the next scripted answer in order: the warning and the error each take IDOK, and
// the two questions take IDNO and then IDYES, which AskYesNo returns as given. The flag checks
// show that each helper shows its own kind of box.
TEST(MessageBoxes, KindsAndArguments) {
  test::TBoxScript boxes;
  boxes.Answer({IDOK, IDOK, IDNO, IDYES});
  ShowWarning("Warning", "w");
  ShowError("Error", "e");
  EXPECT_EQ(AskYesNo("Question", "q1"), IDNO);
  EXPECT_EQ(AskYesNo("Question", "q2"), IDYES);
  ASSERT_EQ(boxes.Boxes.size(), 4u);
  EXPECT_EQ(boxes.Boxes[0].Caption, "Warning");
  EXPECT_EQ(boxes.Boxes[0].Text, "w");
  EXPECT_EQ(boxes.Boxes[0].Flags, 48u);
  EXPECT_EQ(boxes.Boxes[1].Flags, 16u);
  EXPECT_EQ(boxes.Boxes[2].Flags, 36u);
  EXPECT_EQ(boxes.Boxes[3].Text, "q2");
}

// The cases show the order of the checks. "ab"/"abc" is both short and mismatched but reports the
// mismatch, so the match is checked first. "ab"/"ab" and the empty pair fail only on the
// three-character minimum, and "Abc"/"abc" shows that the comparison keeps case.
TEST_F(Passwords, NewPasswordChecksMismatchBeforeLength) {
  struct Case {
    const char* first;
    const char* second;
    const char* message;         // null: accepted
    const char* kept = nullptr;  // the accepted password, in the code page
  } cases[] = {{"ab", "ab", "Password should be at least three characters long."},
               {"abc", "abd", "The passwords you typed do not match."},
               {"", "", "Password should be at least three characters long."},
               {"Abc", "abc", "The passwords you typed do not match."},
               {"ab", "abc", "The passwords you typed do not match."},
               {"abc", "abc", nullptr, "abc"},
               {"p\xC3\xA4ss w", "p\xC3\xA4ss w", nullptr, "p\xE4ss w"}};
  for (const Case& c : cases) {
    // Cleared per case, so the size check below counts only this showing's boxes.
    boxes_.Boxes.clear();
    bool stayedOpen = false;
    WhenShown(*Form4, [&] {
      EXPECT_EQ(test::CaptionOf(*Form4), "Set password");
      EXPECT_EQ(test::CaptionOf(Form4->Label3), "Confirm password:");
      EXPECT_EQ(Form4->Edit1.Text(), "") << "emptied before each showing";
      Form4->Edit1.SetText(c.first);
      Form4->Edit2.SetText(c.second);
      Click(Form4->Button1);
      if (c.message == nullptr) return;
      // A timeout of zero tests visibility once, so stayedOpen records whether the refusal left
      // the dialog up right after the click.
      stayedOpen =
          tessatest::PumpUntil([] { return IsWindowVisible(Form4->Handle()) != FALSE; }, std::chrono::milliseconds(0));
      EXPECT_EQ(Form4->Edit1.Text(), c.first) << "entries stay for a correction";
      // Cancelling here is what makes AskNewPassword return for the next case.
      Click(Form4->Button2);
    });
    // Blocks in the dialog's modal loop until the posted steps close it.
    TPasswordAnswer answer = AskNewPassword();
    if (c.message == nullptr) {
      EXPECT_TRUE(answer.Accepted) << c.first;
      // In the last case a UTF-8 entry whose accented letter takes two bytes comes back as the
      // code page's one byte for it.
      EXPECT_EQ(answer.Password, c.kept);
      EXPECT_TRUE(boxes_.Boxes.empty());
    } else {
      EXPECT_FALSE(answer.Accepted) << c.first << "/" << c.second;
      EXPECT_EQ(answer.Password, "");
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(boxes_.Boxes.size(), 1u) << c.first << "/" << c.second;
      EXPECT_EQ(boxes_.Boxes[0].Text, c.message);
      EXPECT_EQ(boxes_.Boxes[0].Caption, "Warning");
      EXPECT_EQ(boxes_.Boxes[0].Flags, 64u);
    }
    // No password stays behind in the hidden dialog.
    EXPECT_EQ(Form4->Edit1.Text(), "");
    EXPECT_EQ(Form4->Edit2.Text(), "");
  }
}

TEST_F(Passwords, PasswordsTheCodePageCannotHoldAreRefused) {
  // "\u0141\u0141\u0141" and "\u015A\u015A\u015A" would both be the password "???".
  const char* refused =
      "The password contains characters that Windows' language settings for non-Unicode programs cannot represent. "
      "Please use other characters.";
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
  } const cases[] = {
      {L"\u0141\u0141\u0141", L"\u015A\u015A\u015A"}, {L"p\u0141ss", L"p\u0141ss"}, {L"abc", L"ab\uFF43"}};
  for (const Case& c : cases) {
    boxes_.Boxes.clear();
    bool stayedOpen = false;
    WhenShown(*Form4, [&] {
      // As the user's typing leaves them: in the windows.
      SetWindowTextW(Form4->Edit1.Handle(), c.first);
      SetWindowTextW(Form4->Edit2.Handle(), c.second);
      Click(Form4->Button1);
      // Read right after the click with no pumping, because the refusal and its box happen within
      // the click.
      stayedOpen = IsWindowVisible(Form4->Handle()) != FALSE;
      Click(Form4->Button2);
    });
    const TPasswordAnswer answer = AskNewPassword();
    EXPECT_FALSE(answer.Accepted);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Caption, "Warning");
    EXPECT_EQ(boxes_.Boxes[0].Text, refused);
    EXPECT_EQ(boxes_.Boxes[0].Flags, 64u);
  }

  boxes_.Boxes.clear();
  bool stayedOpen = false;
  // In the archive dialog a refused entry leaves the dialog up, and a second entry typed in the
  // same showing is accepted. Only the one refusal box appears.
  WhenShown(*Form5, [&] {
    SetWindowTextW(Form5->Edit1.Handle(), L"\u0141\u00F3d\u017A");
    Click(Form5->Button1);
    stayedOpen = IsWindowVisible(Form5->Handle()) != FALSE;
    SetWindowTextW(Form5->Edit1.Handle(), L"\u00F3k");
    Click(Form5->Button1);
  });
  const TPasswordAnswer answer = AskArchivePassword(TPasswordPrompt::Missing);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(boxes_.Boxes.size(), 1u);
  EXPECT_EQ(boxes_.Boxes[0].Text, refused);
  EXPECT_TRUE(answer.Accepted);
  // The accepted password comes back in the code page, one byte for the accented letter.
  EXPECT_EQ(answer.Password, "\xF3k");
}

TEST_F(Passwords, EditsHideTheirCharactersAndTakeEightyAtMost) {
  // All three password edits must echo '*', carry ES_PASSWORD and take at most 80 characters.
  for (TEdit* edit : {&Form4->Edit1, &Form4->Edit2, &Form5->Edit1}) {
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & ES_PASSWORD) << test::CaptionOf(*edit);
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 80);
  }
}

// Both entries are valid, yet a WM_CLOSE still gives no password, because only Button1 accepts.
TEST_F(Passwords, NewPasswordDialogClosedByItsCloseButtonGivesNone) {
  WhenShown(*Form4, [] {
    Form4->Edit1.SetText("abcdef");
    Form4->Edit2.SetText("abcdef");
    PostMessageW(Form4->Handle(), WM_CLOSE, 0, 0);
  });
  TPasswordAnswer answer = AskNewPassword();
  EXPECT_FALSE(answer.Accepted);
  EXPECT_EQ(answer.Password, "");
}

TEST_F(Passwords, ArchivePasswordNeedsOneCharacterAndEscapeCancels) {
  bool openAfterEmpty = false;
  WhenShown(*Form5, [&] {
    EXPECT_EQ(test::CaptionOf(*Form5), "Enter ZIP Password");
    EXPECT_EQ(test::CaptionOf(Form5->Label1), "This file is encrypted. Please enter password:");
    // The prompt is shown whole, above the password's label.
    fw::Label& prompt = Form5->Label1;
    EXPECT_TRUE(prompt.WordWrap());
    // With DT_CALCRECT, DrawTextW draws nothing and only grows needed.bottom to the height the
    // wrapped caption takes at the label's width and in its font. The checks then keep the text
    // within the label and the label above Label2.
    RECT needed = {0, 0, prompt.Width(), 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, prompt.FontHandle());
    DrawTextW(dc, prompt.Caption().c_str(), -1, &needed, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_LE(needed.right, prompt.Width());
    EXPECT_LE(needed.bottom, prompt.Height());
    EXPECT_LE(prompt.Top() + prompt.Height(), Form5->Label2.Top());
    EXPECT_LE(Form5->Edit1.Top() + Form5->Edit1.Height(), Form5->GroupBox1.Height() - 4);
    EXPECT_TRUE(
        tessatest::SaveScreenshot(Form5->Handle(), (std::filesystem::current_path() / L"heslo_form5.png").wstring()));
    // The first click, with the edit empty, neither closes the dialog nor shows a box. Only the
    // second click, with "x", accepts.
    Click(Form5->Button1);
    openAfterEmpty = IsWindowVisible(Form5->Handle()) != FALSE;
    Form5->Edit1.SetText("x");
    Click(Form5->Button1);
  });
  TPasswordAnswer answer = AskArchivePassword(TPasswordPrompt::Missing);
  EXPECT_TRUE(openAfterEmpty);
  EXPECT_TRUE(boxes_.Boxes.empty()) << "an empty entry shows no message";
  EXPECT_TRUE(answer.Accepted);
  EXPECT_EQ(answer.Password, "x");
  // The edit is emptied after acceptance, and the second showing below also starts empty.
  EXPECT_EQ(Form5->Edit1.Text(), "");

  WhenShown(*Form5, [] {
    EXPECT_EQ(Form5->Edit1.Text(), "");
    Form5->Edit1.SetText("typed");
    // Escape is sent as a character to the edit itself. The dialog then gives no password,
    // although text was typed.
    PostMessageW(Form5->Edit1.Handle(), WM_CHAR, VK_ESCAPE, 0);
  });
  answer = AskArchivePassword(TPasswordPrompt::Missing);
  EXPECT_FALSE(answer.Accepted);
  EXPECT_EQ(answer.Password, "");
}

// After a password that did not open an entry the dialog says so, in the place of its usual prompt,
// and the prompt still fits above the password's label.
TEST_F(Passwords, ArchivePasswordDialogSaysWhenTheLastPasswordDidNotOpenTheFile) {
  const std::pair<TPasswordPrompt, const char*> cases[] = {
      {TPasswordPrompt::Missing, "This file is encrypted. Please enter password:"},
      {TPasswordPrompt::Wrong, "The last password was wrong. Please enter password:"},
      {TPasswordPrompt::WrongOrDamaged, "The last password was wrong, or the file is damaged. Enter password:"},
  };
  for (const auto& [prompt, text] : cases) {
    SCOPED_TRACE(text);
    std::string shown;
    RECT needed = {};
    // The label is measured while the dialog is up, the same way as in the test above. Button2
    // then cancels, so each kind returns not accepted.
    WhenShown(*Form5, [&, prompt = prompt] {
      fw::Label& label = Form5->Label1;
      shown = test::CaptionOf(label);
      needed = {0, 0, label.Width(), 0};
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, label.FontHandle());
      DrawTextW(dc, label.Caption().c_str(), -1, &needed, DT_WORDBREAK | DT_CALCRECT);
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      if (prompt == TPasswordPrompt::WrongOrDamaged) {
        EXPECT_TRUE(tessatest::SaveScreenshot(Form5->Handle(),
                                              (std::filesystem::current_path() / L"heslo_form5_wrong.png").wstring()));
      }
      Click(Form5->Button2);
    });
    EXPECT_FALSE(AskArchivePassword(prompt).Accepted);
    EXPECT_EQ(shown, text);
    EXPECT_LE(needed.right, Form5->Label1.Width());
    EXPECT_LE(needed.bottom, Form5->Label1.Height());
  }
}
}  // namespace
}  // namespace kestrelle
