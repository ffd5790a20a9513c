/*
 * Types keys into this thread's windows by posting key messages to the focused window and running
 * them through the application's message processing. Each entry point first calls TakeInputBack,
 * which records the root of the focused window in typedInto or, with no focus, reactivates the
 * remembered or first usable window and pumps up to two seconds for a focus.
 */
#include "testsupport/keyboard.h"

#include <chrono>

#include "application.h"
#include "testsupport/window_wait.h"

namespace tessatest {

namespace {

// The top-level window that keys went to last.
HWND typedInto = nullptr;

// Skips hidden, disabled and tool windows; the first other window is stored through data, and
// returning FALSE stops the enumeration.
BOOL CALLBACK FindInputWindow(HWND window, LPARAM data) {
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (!IsWindowVisible(window) || !IsWindowEnabled(window) || (exStyle & WS_EX_TOOLWINDOW)) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// The window of this thread that takes the keys: a modal form leaves only itself enabled.
HWND InputWindow() {
  // The remembered window counts only while visible and enabled, so once a modal form disables it
  // the enumeration finds the form instead.
  if (typedInto && IsWindowVisible(typedInto) && IsWindowEnabled(typedInto)) return typedInto;
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindInputWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

void TakeInputBack() {
  if (HWND focus = GetFocus()) {
    typedInto = GetAncestor(focus, GA_ROOT);
    return;
  }
  if (HWND window = InputWindow()) {
    Activate(window);
    PumpUntil([] { return GetFocus() != nullptr; }, std::chrono::seconds(2));
  }
}

}  // namespace

bool Activate(HWND window) {
  return PumpUntil([window] {
    if (GetActiveWindow() == window && GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    return false;
  });
}

HWND FocusedWindow() {
  TakeInputBack();
  return GetFocus();
}

void PressKey(WORD key, bool shift) {
  TakeInputBack();
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  BYTE state[256] = {};
  GetKeyboardState(state);
  const BYTE shiftBefore = state[VK_SHIFT];
  if (shift) {
    // 0x80, the key-down bit, makes Shift read as held while the posted keys are handled; the
    // earlier byte is put back afterwards.
    state[VK_SHIFT] = 0x80;
    SetKeyboardState(state);
  }
  // The scan code lets TranslateMessage make the key's character, as it does for a real key.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, key, scan | 1);
  // Bit 30 says the key was down before and bit 31 that it is being released, as on a real key-up.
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
  // Each ChildWindowFromPointEx step takes the point in its parent's client coordinates, so the
  // point is mapped again at every level down.
  ScreenToClient(parent, &point);
  while (true) {
    HWND child = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
    if (!child || child == parent) return parent;
    MapWindowPoints(parent, child, &point, 1);
    parent = child;
  }
}

}  // namespace tessatest
