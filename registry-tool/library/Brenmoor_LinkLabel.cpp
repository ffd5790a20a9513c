/*
 * Shows a link as a blue label with a hand cursor. A left mouse press opens Target, the prefix for
 * FLinkType followed by FHyperLink, through the shell, owned by the parent window when there is
 * one. SetHyperLink also fills an empty caption.
 */
#include "Brenmoor_LinkLabel.h"

#include "kx_process.h"

namespace kx {

std::wstring LinkPrefix(tLinkType type) {
  switch (type) {
    case ltfile:
      return L"file://";
    case ltftp:
      return L"ftp://";
    case ltgopher:
      return L"gopher://";
    case lthttp:
      return L"http://";
    case lthttps:
      return L"https://";
    case ltmailto:
      return L"mailto:";
    case ltnews:
      return L"news:";
    case lttelnet:
      return L"telnet:";
    case ltwais:
      return L"wais:";
    case ltnone:
      break;
  }
  return std::wstring();
}

TBLinkLabel::TBLinkLabel() {
  SetFontStyle(false, true);
  SetFontColor(RGB(0, 0, 255));
  SetCursor(IDC_HAND);
  SetCaption(std::wstring());
}

void TBLinkLabel::SetLinkType(tLinkType value) {
  // The caption does not depend on it, so nothing is repainted.
  if (value != FLinkType) FLinkType = value;
}

void TBLinkLabel::SetHyperLink(const std::wstring& value) {
  FHyperLink = value;
  if (Caption().empty()) SetCaption(value);
}

std::wstring TBLinkLabel::Target() const {
  return LinkPrefix(FLinkType) + FHyperLink;
}

void TBLinkLabel::WMLButtonDown() {
  HWND owner = Parent() != nullptr ? Parent()->Handle() : nullptr;
  TBProcess::ShellExecuteOpen(owner, Target(), SW_SHOWNORMAL);
}

// The left button opens the link when it is pressed and is not passed on to Label.
void TBLinkLabel::MouseDown(fw::MouseButton button, int x, int y) {
  if (button == fw::MouseButton::Left) {
    WMLButtonDown();
    return;
  }
  Label::MouseDown(button, x, y);
}

void TBLinkLabel::Click() {}

}  // namespace kx
