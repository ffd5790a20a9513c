#include "testsupport/keyboard.h"

#include "application.h"

namespace tessatest {

void PressKey(WORD key, bool shift) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  BYTE state[256] = {};
  GetKeyboardState(state);
  const BYTE shiftBefore = state[VK_SHIFT];
  if (shift) {
    state[VK_SHIFT] = 0x80;
    SetKeyboardState(state);
  }
  // The scan code lets TranslateMessage make the key's character, as it does for a real key.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, key, scan | 1);
  PostMessageW(target, WM_KEYUP, key, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  fw::App().ProcessMessages();
  if (shift) {
    GetKeyboardState(state);
    state[VK_SHIFT] = shiftBefore;
    SetKeyboardState(state);
  }
}

HWND WindowAtCentre(HWND window) {
  RECT area = {};
  GetWindowRect(window, &area);
  POINT point = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  HWND parent = GetAncestor(window, GA_ROOT);
  ScreenToClient(parent, &point);
  while (true) {
    HWND child = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
    if (!child || child == parent) return parent;
    MapWindowPoints(parent, child, &point, 1);
    parent = child;
  }
}

}  // namespace tessatest
