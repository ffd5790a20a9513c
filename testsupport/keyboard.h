// Keys as a user types them, for window tests: each reaches the focused window through this
// thread's message loop, so it passes a form's key preview and its dialog keys (Tab, the arrows,
// Enter, Escape) as a key of the keyboard does.
#pragma once

#include <windows.h>

namespace tessatest {

// Posts the key's press and release to the focused window (the active one when nothing has the
// focus) and handles them; with `shift`, the Shift key is held meanwhile.
void PressKey(WORD key, bool shift = false);

// The window under the centre of `window` as its top-level window's children stack up: the
// window itself when nothing covers it there. Hidden windows cover nothing.
HWND WindowAtCentre(HWND window);

}  // namespace tessatest
