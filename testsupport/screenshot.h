// A picture of a window as the screen shows it, saved as a PNG file for a person to look at.
// Tests assert on state, never on these pixels.
#pragma once

#include <windows.h>

#include <string>

namespace tessatest {

// Paints the window completely above the other test windows and copies its area of the screen;
// false when the window has no area or the file cannot be written.
bool SaveScreenshot(HWND window, const std::wstring& path);

}  // namespace tessatest
