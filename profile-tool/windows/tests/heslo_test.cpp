#include "heslo.h"

#include <gtest/gtest.h>

#include "application.h"
#include "testsupport/window_wait.h"
#include "wizard_support.h"

namespace kestrelle {
namespace {

using test::Click;

class Passwords : public ::testing::Test {
 protected:
  void SetUp() override {
    form4_ = fw::CreateForm(Form4);
    form5_ = fw::CreateForm(Form5);
  }
  void TearDown() override { fw::App().ResetTerminated(); }

  // Runs `steps` inside the dialog's modal loop once the dialog shows.
  static void WhenShown(fw::Form& dialog, std::function<void()> steps) {
    tessatest::PostToLoop([&dialog, steps = std::move(steps)] {
      ASSERT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(dialog.Handle()) != FALSE; }));
      steps();
    });
  }

  test::TBoxScript boxes_;
  std::unique_ptr<TForm4> form4_;
  std::unique_ptr<TForm5> form5_;
};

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

TEST_F(Passwords, NewPasswordChecksMismatchBeforeLength) {
  struct Case {
    const char* first;
    const char* second;
    const char* message;  // null: accepted
  } cases[] = {{"ab", "ab", "Password should be at least three characters long."},
               {"abc", "abd", "The passwords you typed do not match."},
               {"", "", "Password should be at least three characters long."},
               {"Abc", "abc", "The passwords you typed do not match."},
               {"ab", "abc", "The passwords you typed do not match."},
               {"abc", "abc", nullptr},
               {"p\xE4ss w", "p\xE4ss w", nullptr}};
  for (const Case& c : cases) {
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
      stayedOpen =
          tessatest::PumpUntil([] { return IsWindowVisible(Form4->Handle()) != FALSE; }, std::chrono::milliseconds(0));
      EXPECT_EQ(Form4->Edit1.Text(), c.first) << "entries stay for a correction";
      Click(Form4->Button2);
    });
    TPasswordAnswer answer = AskNewPassword();
    if (c.message == nullptr) {
      EXPECT_TRUE(answer.Accepted) << c.first;
      EXPECT_EQ(answer.Password, c.first);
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

TEST_F(Passwords, EditsHideTheirCharactersAndTakeEightyAtMost) {
  for (TEdit* edit : {&Form4->Edit1, &Form4->Edit2, &Form5->Edit1}) {
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & ES_PASSWORD) << test::CaptionOf(*edit);
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 80);
  }
}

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
    Click(Form5->Button1);
    openAfterEmpty = IsWindowVisible(Form5->Handle()) != FALSE;
    Form5->Edit1.SetText("x");
    Click(Form5->Button1);
  });
  TPasswordAnswer answer = AskArchivePassword();
  EXPECT_TRUE(openAfterEmpty);
  EXPECT_TRUE(boxes_.Boxes.empty()) << "an empty entry shows no message";
  EXPECT_TRUE(answer.Accepted);
  EXPECT_EQ(answer.Password, "x");
  EXPECT_EQ(Form5->Edit1.Text(), "");

  WhenShown(*Form5, [] {
    EXPECT_EQ(Form5->Edit1.Text(), "");
    Form5->Edit1.SetText("typed");
    PostMessageW(Form5->Edit1.Handle(), WM_CHAR, VK_ESCAPE, 0);
  });
  answer = AskArchivePassword();
  EXPECT_FALSE(answer.Accepted);
  EXPECT_EQ(answer.Password, "");
}

}  // namespace
}  // namespace kestrelle
