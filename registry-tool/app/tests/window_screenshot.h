// A picture of a window as the screen shows it, saved as a PNG file for a person to look at.
// Tests assert on state, never on these pixels.
#pragma once

#include <windows.h>

#include <string>

namespace tessatest {

// Copies the window's area of the screen after painting it completely; false when the file
// cannot be written.
bool SaveWindowScreenshot(HWND window, const std::wstring& path);

}  // namespace tessatest
