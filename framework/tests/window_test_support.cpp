/*
 * Helpers for tests that drive real windows. PumpUntil polls a condition while running the
 * application's message processing. MessageBoxRecorder replaces the application's message box
 * function with a recorder for its lifetime, and on destruction installs one that calls
 * MessageBoxW. SaveScreenshot copies the screen pixels under a window into a 24-bit BMP file.
 * PostToLoop defers a call to whichever message loop runs next, using a one-shot timer.
 */
#include "window_test_support.h"

#include <memory>

#include "components.h"
#include "gdiowners.h"

namespace fwtest {

// The condition is checked before any pumping, so a condition that already holds returns true at
// once. The deadline is checked only between rounds of up to 10 ms each.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    fw::App().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) {
  // Every box is recorded and answered with answer_, as if that button had been pressed.
  fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    return answer_;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  // Installs a function that shows a real box through MessageBoxW.
  fw::App().SetMessageBoxFunction([](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  });
}

bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT r;
  GetWindowRect(window, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  fw::WindowDC screen(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height makes a bottom-up DIB, the row order a BMP file stores, so the bits can be
  // written as they are.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  fw::BitmapHandle bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return false;
  HDC memory = CreateCompatibleDC(screen.Get());
  HGDIOBJ old = SelectObject(memory, bitmap.get());
  // Copies from the screen at the window's position, so anything covering the window is captured
  // too.
  BitBlt(memory, 0, 0, width, height, screen.Get(), r.left, r.top, SRCCOPY);
  // Pending GDI drawing is flushed before the bits are read directly.
  GdiFlush();
  // The bitmap is deselected before the memory DC is deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  // 24-bit rows are padded to a multiple of 4 bytes. For example, width 101 needs 303 bytes,
  // padded to 304.
  DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, because 24-bit pictures have no colour table.
  file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
  file.bfSize = file.bfOffBits + stride * static_cast<DWORD>(height);
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The && stops at the first failed write, and the file is closed in either case.
  bool ok = WriteFile(out, &file, sizeof(file), &written, nullptr) &&
            WriteFile(out, &info.bmiHeader, sizeof(info.bmiHeader), &written, nullptr) &&
            WriteFile(out, bits, stride * static_cast<DWORD>(height), &written, nullptr);
  CloseHandle(out);
  return ok;
}

void PostToLoop(std::function<void()> call) {
  // A one-shot timer fires from whichever message loop runs next; spent timers stay until exit.
  static std::vector<std::unique_ptr<fw::Timer>> timers;
  auto& timer = timers.emplace_back(std::make_unique<fw::Timer>());
  timer->SetInterval(1);
  timer->OnTimer = [call = std::move(call)](fw::Timer& sender) {
    // The timer is disabled before the call, so a call that pumps messages itself cannot fire this
    // timer again.
    sender.SetEnabled(false);
    call();
  };
  timer->SetEnabled(true);
}

}  // namespace fwtest
