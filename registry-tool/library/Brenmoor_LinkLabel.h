// A label that looks like a hyperlink and has the shell open its target when it is pressed with
// the left mouse button.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "controls.h"

namespace kx {

// The scheme put in front of the target.
enum tLinkType : uint8_t { ltnone, ltfile, ltftp, ltgopher, lthttp, lthttps, ltmailto, ltnews, lttelnet, ltwais };

// "http://" for lthttp and so on; empty for ltnone.
std::wstring LinkPrefix(tLinkType type);

class TBLinkLabel : public fw::Label {
 public:
  // Underlined, pure blue, with the hand cursor, LinkType lthttp and an empty caption; a layout
  // may override any of these.
  TBLinkLabel();

  tLinkType LinkType() const { return FLinkType; }
  void SetLinkType(tLinkType value);
  const std::wstring& HyperLink() const { return FHyperLink; }
  // Also becomes the caption while the caption is empty.
  void SetHyperLink(const std::wstring& value);
  // The prefix of LinkType followed by HyperLink: what the shell is asked to open.
  std::wstring Target() const;

  // A left press opens the target, owned by the parent window; it raises no mouse or click
  // event. The shell's answer is not examined.
  void WMLButtonDown();
  void MouseDown(fw::MouseButton button, int x, int y) override;
  void Click() override;

 private:
  tLinkType FLinkType = lthttp;
  std::wstring FHyperLink;
};

}  // namespace kx
