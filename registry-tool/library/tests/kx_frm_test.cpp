#include "kx_frm.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

class Window {
 public:
  Window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KxFrmTestWindow";
    RegisterClassW(&wc);
    handle_ = CreateWindowExW(0, wc.lpszClassName, L"kx_frm", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                              wc.hInstance, nullptr);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (handle_ != nullptr) DestroyWindow(handle_);
  }
  HWND get() const { return handle_; }

 private:
  HWND handle_ = nullptr;
};

UINT CloseState(HWND window) {
  return GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
}

TEST(SetCloseGrayed, GreysAndEnablesTheSystemMenusClose) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  kx::SetCloseGrayed(window.get(), true);
  EXPECT_TRUE(CloseState(window.get()) & MF_GRAYED);
  kx::SetCloseGrayed(window.get(), false);
  EXPECT_EQ(CloseState(window.get()) & (MF_GRAYED | MF_DISABLED), 0u);
}

// Another window can take Alt+Tab only when nobody holds it.
bool AltTabIsFree() {
  Window probe;
  if (!RegisterHotKey(probe.get(), 1, MOD_ALT, VK_TAB)) return false;
  UnregisterHotKey(probe.get(), 1);
  return true;
}

TEST(SetAltTabBlocked, HoldsAltTabUntilReleasedAndToleratesRepeats) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  ASSERT_TRUE(AltTabIsFree());

  kx::SetAltTabBlocked(window.get(), true);
  EXPECT_FALSE(AltTabIsFree());
  kx::SetAltTabBlocked(window.get(), true);
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_TRUE(AltTabIsFree());
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_TRUE(AltTabIsFree());
}

TEST(SetAltTabBlocked, AltTabArrivesAsHotKey202) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  ShowWindow(window.get(), SW_SHOW);
  SetForegroundWindow(window.get());
  kx::SetAltTabBlocked(window.get(), true);

  INPUT keys[4] = {};
  const WORD codes[4] = {VK_MENU, VK_TAB, VK_TAB, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);

  bool hotKey = false;
  DWORD deadline = GetTickCount() + 5000;
  while (!hotKey && GetTickCount() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY && msg.wParam == 202) hotKey = true;
      DispatchMessageW(&msg);
    }
    if (!hotKey) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_TRUE(hotKey);
}

}  // namespace
