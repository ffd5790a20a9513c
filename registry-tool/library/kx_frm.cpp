/*
 * Thin wrappers over the window's system menu and hot-key calls; the fixed hot-key id lets a later
 * unblock remove the same registration.
 */
#include "kx_frm.h"

namespace kx {

namespace {
// Same id for registering and unregistering; a different id on release would leave Alt+Tab
// captured.
constexpr int kAltTabHotKey = 202;
}

void SetCloseGrayed(HWND window, bool greyed) {
  EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | (greyed ? MF_GRAYED : MF_ENABLED));
}

void SetAltTabBlocked(HWND window, bool blocked) {
  if (blocked) {
    RegisterHotKey(window, kAltTabHotKey, MOD_ALT, VK_TAB);
  } else {
    UnregisterHotKey(window, kAltTabHotKey);
  }
}

}  // namespace kx
