/*
 * Tests the About dialog: its captions and layout, link labels that pass their URLs to the shell,
 * Esc and Enter closing the dialog, and which texts follow the selected language. Each test shows
 * the dialog modally through ShowAndRun and runs a check inside its modal loop. The check copies
 * values into locals, which are asserted after the dialog has closed. The fixture provides a
 * language folder with two language files. ShellRecorder replaces the shell-execute hook so that
 * clicked links are recorded instead of opened, and it removes the hook when destroyed.
 */
#include "frmAbout.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brenmoor_Multilanguage.h"
#include "kx_frm.h"
#include "kx_process.h"
#include "tests/language_fixture.h"
#include "tests/modal_window.h"
#include "testsupport/screenshot.h"
#include "testsupport/window_wait.h"

namespace {

namespace fs = std::filesystem;
using tessa::frm_About;
using tessa::Tfrm_About;

const char* const kEnglish =
    "[English]\r\n"
    "LABOUTTITLE=About\r\n"
    "LOKBUTTON=OK\r\n";
const char* const kGerman =
    "\xEF\xBB\xBF[Deutsch]\r\n"
    "LABOUTTITLE=\xC3\x9C"
    "ber\r\n"
    "LOKBUTTON=Gut\r\n";

// One recorded shell request: the owner window, the verb, the target and the show command, as the
// hook receives them.
struct ShellCall {
  HWND owner;
  std::wstring verb, target;
  int32_t show;
};

class ShellRecorder {
 public:
  // The hook captures this, so the recorder must outlive every link click in the test; the
  // destructor passes nullptr to remove the hook again.
  ShellRecorder() {
    kx::TBProcess::SetShellExecuteForTesting(
        [this](HWND owner, const std::wstring& verb, const std::wstring& target, int32_t show) {
          calls.push_back({owner, verb, target, show});
        });
  }
  ~ShellRecorder() { kx::TBProcess::SetShellExecuteForTesting(nullptr); }
  std::vector<ShellCall> calls;
};

// Every test wraps this in ASSERT_TRUE, so a dialog that could not be shown and run stops the test
// before any value is read.
bool ShowAndRun(const std::function<void(Tfrm_About& form)>& check) {
  return tessatest::ShowModalAndRun(frm_About, check);
}

// A left press and release on a windowless control, through its form as the mouse gives it.
void PressOn(fw::Form& form, const fw::Control& control) {
  // The point is three pixels in from the control's left edge, at half its height, in the form's
  // client coordinates. The messages go to the form because a windowless label has no handle of
  // its own.
  const LPARAM at = MAKELPARAM(control.Left() + 3, control.Top() + control.Height() / 2);
  SendMessageW(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(form.Handle(), WM_LBUTTONUP, 0, at);
}

class AboutTest : public ::testing::Test {
 protected:
  tessatest::TLanguageFolder languages_{{{L"English.lng", kEnglish}, {L"Deutsch.lng", kGerman}}};
};

TEST_F(AboutTest, ShowsTheTitleTheNoticeAndLinksThatOpenTheSites) {
  ShellRecorder shell;
  std::wstring caption, title, notice, button, productCaption, makerCaption;
  bool isDefault = false;
  LONG_PTR style = 0, exStyle = 0;
  RECT client = {};
  HWND window = nullptr;
  // Values are copied out because the form no longer exists once ShowAndRun returns. The final
  // BM_CLICK on OK ends the modal loop.
  ASSERT_TRUE(ShowAndRun([&](Tfrm_About& form) {
    window = form.Handle();
    caption = form.Caption();
    title = form.lblTessaline.Caption();
    notice = form.lblCopyright.Caption();
    button = form.btnOK.Caption();
    isDefault = form.btnOK.Default();
    productCaption = form.lblWebsiteTessaline.Caption();
    makerCaption = form.lblWebsiteBrenmoor.Caption();
    style = GetWindowLongPtrW(window, GWL_STYLE);
    exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    GetClientRect(window, &client);
    EXPECT_EQ(form.imgIcon.Width(), 41);
    EXPECT_EQ(form.imgIcon.Height(), 41);
    EXPECT_FALSE(form.imgIcon.GetPicture().Empty());
    EXPECT_TRUE(tessatest::SaveScreenshot(window, (fs::current_path() / L"frmAbout.png").wstring()));
    PressOn(form, form.lblWebsiteTessaline);
    PressOn(form, form.lblWebsiteBrenmoor);
    // This is checked after both presses, so neither link may close the dialog.
    EXPECT_TRUE(IsWindowVisible(window)) << "a link opens its site and leaves the window open";
    SendMessageW(form.btnOK.Handle(), BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(caption, L"About Brenmoor Tessaline");
  EXPECT_EQ(title, L"Brenmoor Tessaline 2.7");
  EXPECT_EQ(notice, tessa::LegalNotice);
  EXPECT_NE(notice.find(L'\n'), std::wstring::npos) << "two lines";
  EXPECT_EQ(button, L"OK");
  EXPECT_TRUE(isDefault);
  EXPECT_EQ(productCaption, L"http://www.tessaline.example");
  EXPECT_EQ(makerCaption, L"http://www.brenmoor.example");
  // The calls arrive in the order of the presses: the product link first, then the maker link.
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].target, L"http://www.tessaline.example");
  EXPECT_EQ(shell.calls[1].target, L"http://www.brenmoor.example");
  for (const ShellCall& call : shell.calls) {
    EXPECT_EQ(call.verb, L"open");
    EXPECT_EQ(call.owner, window);
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
  }
  EXPECT_EQ(client.right, 380);
  EXPECT_EQ(client.bottom, 269);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
}

TEST_F(AboutTest, EscAndEnterCloseTheWindowWhereverTheFocusIs) {
  struct Case {
    WPARAM key;
    bool focusLinkless;  // the form itself has the focus, not the button
  };
  // There are four cases: each key, once with the focus on the button and once with the focus on
  // the form window itself. A fresh TKeyClose is made for each case.
  for (const Case c : {Case{VK_ESCAPE, false}, Case{VK_ESCAPE, true}, Case{VK_RETURN, false}, Case{VK_RETURN, true}}) {
    tessatest::TKeyClose key;
    ASSERT_TRUE(ShowAndRun([&](Tfrm_About& form) {
      key.Press(form.Handle(), c.focusLinkless ? form.Handle() : form.btnOK.Handle(), c.key);
    }));
    EXPECT_TRUE(key.ClosedByKey()) << "key " << c.key << (c.focusLinkless ? " on the form" : " on the button");
  }
}

TEST_F(AboutTest, TheCaptionFollowsTheLanguageAndTheTitleDoesNot) {
  // The language is selected before the dialog is created. The caption and the button come from
  // the German file, while the title text is expected to stay the same in every language.
  kx::MultiLang->SelectLanguageByName(L"Deutsch");
  std::wstring caption, title, button;
  ASSERT_TRUE(ShowAndRun([&](Tfrm_About& form) {
    caption = form.Caption();
    title = form.lblTessaline.Caption();
    button = form.btnOK.Caption();
    SendMessageW(form.btnOK.Handle(), BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(caption, L"\u00DCber Brenmoor Tessaline");
  EXPECT_EQ(title, L"Brenmoor Tessaline 2.7");
  EXPECT_EQ(button, L"Gut");
}

}  // namespace
