// Keys as a user types them, for window tests: each reaches the focused window through this
// thread's message loop, so it passes a form's key preview and its dialog keys (Tab, the arrows,
// Enter, Escape) as a key of the keyboard does.
//
// The test programs of a run share one desktop, and any of them may take the activation, and with
// it the focus, at any moment. These helpers give it back to this thread's window first: the
// forms then put the focus back where it was, as a dialog does.
#pragma once

#include <windows.h>

namespace tessatest {

// Makes `window` the active window again, within a bounded wait; false when it did not become so.
bool Activate(HWND window);

// The focused window of this thread, after its window that takes input (the one that keys were
// typed into last, else the visible enabled one) has the activation back.
HWND FocusedWindow();

// Posts the key's press and release to the focused window (the active one when nothing has the
// focus) and handles them; with `shift`, the Shift key is held meanwhile.
void PressKey(WORD key, bool shift = false);

// The window under the centre of `window` as its top-level window's children stack up: the
// window itself when nothing covers it there. Hidden windows cover nothing.
HWND WindowAtCentre(HWND window);

}  // namespace tessatest
