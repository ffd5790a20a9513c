/*
 * Tests TBLinkLabel: how each link type puts its prefix before the hyperlink to form the target,
 * the default hyperlink look, when the hyperlink fills the caption, and what a mouse press on the
 * label does inside a form. For its lifetime, ShellRecorder replaces the process's shell-execute
 * hook with a lambda that records each request, so the tests can check the owner window, verb,
 * target and show mode without starting any program. TLinkForm gives the label a fixed place, so
 * that messages sent to the form can land on it.
 */
#include "Brenmoor_LinkLabel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "forms.h"
#include "kx_process.h"

namespace {

using namespace kx;

struct ShellCall {
  HWND owner;
  std::wstring verb, target;
  int32_t show;
};

// Records what the shell would have been asked, for one scope.
class ShellRecorder {
 public:
  // The lambda captures this, so the recorder must outlive every shell request it is meant to see;
  // the destructor puts the hook back to nullptr.
  ShellRecorder() {
    TBProcess::SetShellExecuteForTesting(
        [this](HWND owner, const std::wstring& verb, const std::wstring& target, int32_t show) {
          calls.push_back({owner, verb, target, show});
        });
  }
  ~ShellRecorder() { TBProcess::SetShellExecuteForTesting(nullptr); }
  std::vector<ShellCall> calls;
};

class TLinkForm : public fw::Form {
 public:
  TLinkForm() {
    SetClientSize(300, 120);
    // Places lblWeb at 20,20 with size 200x20 inside the 300x120 client area. The press point used
    // later is 5,5 from its top-left corner, which is 25,25 and falls inside the label.
    Layout({{lblWeb, L"lblWeb", nullptr, 20, 20, 200, 20}});
  }
  TBLinkLabel lblWeb;
};

TEST(TBLinkLabel, EveryLinkTypePutsItsPrefixInFront) {
  struct Case {
    tLinkType type;
    const wchar_t* target;
  };
  const Case cases[] = {
      {ltnone, L"C:\\tools\\reg.exe"},          {ltfile, L"file://C:\\tools\\reg.exe"},
      {ltftp, L"ftp://C:\\tools\\reg.exe"},     {ltgopher, L"gopher://C:\\tools\\reg.exe"},
      {lthttp, L"http://C:\\tools\\reg.exe"},   {lthttps, L"https://C:\\tools\\reg.exe"},
      {ltmailto, L"mailto:C:\\tools\\reg.exe"}, {ltnews, L"news:C:\\tools\\reg.exe"},
      {lttelnet, L"telnet:C:\\tools\\reg.exe"}, {ltwais, L"wais:C:\\tools\\reg.exe"},
  };
  for (const auto& c : cases) {
    TBLinkLabel label;
    label.SetHyperLink(L"C:\\tools\\reg.exe");
    label.SetLinkType(c.type);
    EXPECT_EQ(label.Target(), c.target) << static_cast<int>(c.type);
  }
  // Pins the enum to one byte, running from ltnone = 0 to ltwais = 9, which is the range of the
  // ten cases above.
  static_assert(sizeof(tLinkType) == 1);
  static_assert(ltnone == 0 && ltwais == 9);
}

TEST(TBLinkLabel, LooksLikeAHyperlink) {
  TBLinkLabel label;
  EXPECT_EQ(label.LinkType(), lthttp);
  EXPECT_TRUE(label.Font().underline);
  EXPECT_EQ(label.Font().color, RGB(0, 0, 255));
  EXPECT_EQ(label.Cursor(), IDC_HAND);
  EXPECT_EQ(label.Caption(), L"");
}

TEST(TBLinkLabel, HyperLinkBecomesTheCaptionOnlyWhileItIsEmpty) {
  TBLinkLabel empty;
  empty.SetHyperLink(L"www.example.org");
  EXPECT_EQ(empty.Caption(), L"www.example.org");
  // The caption is no longer empty, so this second hyperlink changes only the target and the
  // caption keeps the first value.
  empty.SetHyperLink(L"www.example.net");
  EXPECT_EQ(empty.Caption(), L"www.example.org");

  TBLinkLabel named;
  named.SetCaption(L"Visit the home page");
  named.SetHyperLink(L"www.example.org");
  EXPECT_EQ(named.Caption(), L"Visit the home page");
  EXPECT_EQ(named.HyperLink(), L"www.example.org");
}

TEST(TBLinkLabel, LeftPressOpensTheTargetOwnedByTheFormAndRaisesNoClick) {
  TLinkForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  TBLinkLabel& link = form->lblWeb;
  link.SetHyperLink(L"www.example.org");
  int clicks = 0, downs = 0;
  link.OnClick = [&](fw::Control&) { ++clicks; };
  link.OnMouseDown = [&](fw::Control&, fw::MouseButton, int, int) { ++downs; };

  ShellRecorder shell;
  // Client coordinates packed into an LPARAM. The messages go to the form's window rather than to
  // the label, so the form has to pass the press on to the control under the point.
  LPARAM at = MAKELPARAM(link.Left() + 5, link.Top() + 5);
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, at);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].owner, form->Handle());
  EXPECT_EQ(shell.calls[0].verb, L"open");
  EXPECT_EQ(shell.calls[0].target, L"http://www.example.org");
  EXPECT_EQ(shell.calls[0].show, SW_SHOWNORMAL);
  // The left press is taken by the link itself: neither OnClick nor OnMouseDown fires for it.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(downs, 0);

  // Only the left button opens the link.
  SendMessageW(form->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
  SendMessageW(form->Handle(), WM_RBUTTONUP, 0, at);
  EXPECT_EQ(shell.calls.size(), 1u);
  // The right button reaches OnMouseDown but never asks the shell for anything.
  EXPECT_EQ(downs, 1);

  // The type is changed before the hyperlink, and the click still produces the mailto prefix with
  // the new address. The target is therefore built from both values as they stand at click time.
  link.SetLinkType(ltmailto);
  link.SetHyperLink(L"support@example.org");
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, at);
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[1].target, L"mailto:support@example.org");
}

}  // namespace
