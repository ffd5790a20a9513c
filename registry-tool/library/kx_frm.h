// Window helpers shared by the registry defragmenter's windows.
#pragma once

#include <windows.h>

namespace kx {

// Greys (or enables again) the Close command of the window's system menu.
void SetCloseGrayed(HWND window, bool greyed);

// While blocked, Alt+Tab reaches the window as hot key 202 instead of switching tasks. Blocking
// twice or releasing a block that is not there fails silently.
void SetAltTabBlocked(HWND window, bool blocked);

}  // namespace kx
