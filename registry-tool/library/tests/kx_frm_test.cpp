/*
 * Tests kx_frm's window helpers on real windows: greying the system menu's Close, holding Alt+Tab
 * as hot key 202, and showing a form modally through a global variable. Window wraps a plain
 * top-level window destroyed with its owner, and the Alt+Tab test injects key presses and pumps
 * messages until WM_HOTKEY arrives or 5 seconds pass. TProbeForm records into the global probe
 * what it sees while created and shown, then closes itself from a posted task so ShowFormModal can
 * return; each modal test resets probe first.
 */
#include "kx_frm.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "forms.h"
#include "sysutils.h"
#include "testsupport/window_wait.h"

namespace {

class Window {
 public:
  // A second RegisterClassW for the same name fails, but the class from the first call stays
  // registered, so later windows are still created.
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
  // FALSE makes GetSystemMenu return the window's current menu instead of resetting it; the state
  // is looked up by the SC_CLOSE command id.
  return GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
}

TEST(SetCloseGrayed, GreysAndEnablesTheSystemMenusClose) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  kx::SetCloseGrayed(window.get(), true);
  EXPECT_TRUE(CloseState(window.get()) & MF_GRAYED);
  kx::SetCloseGrayed(window.get(), false);
  // After re-enabling, both the greyed and the disabled bit must be clear.
  EXPECT_EQ(CloseState(window.get()) & (MF_GRAYED | MF_DISABLED), 0u);
}

// Whether the window holds hot key 202; taking it away to find out.
bool HoldsHotKey202(HWND window) {
  return UnregisterHotKey(window, 202) != FALSE;
}

TEST(SetAltTabBlocked, HoldsAltTabUntilReleasedAndToleratesRepeats) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  kx::SetAltTabBlocked(window.get(), true);
  EXPECT_TRUE(HoldsHotKey202(window.get()));

  // Repeated blocks followed by one release leave no hot key held, so blocks do not stack; a
  // release with nothing held is tolerated too.
  kx::SetAltTabBlocked(window.get(), true);
  kx::SetAltTabBlocked(window.get(), true);
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_FALSE(HoldsHotKey202(window.get()));
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_FALSE(HoldsHotKey202(window.get()));

  // While one window holds Alt+Tab, no other can take it.
  kx::SetAltTabBlocked(window.get(), true);
  Window other;
  // Another window cannot register the same Alt+Tab combination while it is held, and can once it
  // is released.
  EXPECT_FALSE(RegisterHotKey(other.get(), 1, MOD_ALT, VK_TAB));
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_TRUE(RegisterHotKey(other.get(), 1, MOD_ALT, VK_TAB));
  UnregisterHotKey(other.get(), 1);
}

TEST(SetAltTabBlocked, AltTabArrivesAsHotKey202) {
  Window window;
  ASSERT_NE(window.get(), nullptr);
  // Shown and brought to the front so the injected keys reach this thread's window.
  ShowWindow(window.get(), SW_SHOW);
  SetForegroundWindow(window.get());
  kx::SetAltTabBlocked(window.get(), true);

  INPUT keys[4] = {};
  // Alt down, Tab down, Tab up, Alt up; the last two carry KEYEVENTF_KEYUP.
  const WORD codes[4] = {VK_MENU, VK_TAB, VK_TAB, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);

  bool hotKey = false;
  DWORD deadline = GetTickCount() + 5000;
  // Pumps every waiting message, then waits up to 50 ms for new input, until hot key 202 is seen
  // or 5000 ms have passed.
  while (!hotKey && GetTickCount() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY && msg.wParam == 202) hotKey = true;
      DispatchMessageW(&msg);
    }
    if (!hotKey) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  // Released before the check so a failed expectation still leaves Alt+Tab free.
  kx::SetAltTabBlocked(window.get(), false);
  EXPECT_TRUE(hotKey);
}

// A window that records how ShowFormModal treats it.
class TProbeForm;
// The variable ShowFormModal fills with the new form and empties again; the probe compares `this`
// against it.
TProbeForm* frm_Probe = nullptr;

struct ProbeLog {
  bool variableSetInCreate = false;
  bool variableSetWhileShown = false;
  bool centred = false;
  int destroyed = 0;
  bool failInCreate = false;
  bool failInShow = false;
};
// Global because the form's handlers, run inside ShowFormModal, have no other place to report to.
ProbeLog probe;

class TProbeForm : public fw::Form {
 public:
  TProbeForm() {
    SetClientSize(240, 120);
    OnCreate = [this](fw::Control&) {
      probe.variableSetInCreate = frm_Probe == this;
      if (probe.failInCreate) throw fw::Exception(L"create failed");
    };
    OnShow = [this](fw::Control&) {
      if (probe.failInShow) throw fw::Exception(L"show failed");
      // Posted to the loop so the checks run once the form is visible; the final Close ends the
      // modal loop.
      tessatest::PostToLoop([this] {
        probe.variableSetWhileShown = frm_Probe == this && IsWindowVisible(Handle());
        RECT r;
        GetWindowRect(Handle(), &r);
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        // Compares doubled centres with the screen size to avoid halving: left 200 and right 440
        // on a 640-pixel-wide screen sum to 640, centred within 1 pixel.
        probe.centred = std::abs((r.left + r.right) - cx) <= 1 && std::abs((r.top + r.bottom) - cy) <= 1;
        Close();
      });
    };
  }
  // Counts destructions so the tests can see ShowFormModal freed the form exactly once.
  ~TProbeForm() override { ++probe.destroyed; }
};

TEST(ShowFormModal, ShowsCentredThenFreesAndEmptiesTheVariable) {
  probe = ProbeLog{};
  kx::ShowFormModal(frm_Probe);
  EXPECT_TRUE(probe.variableSetInCreate);
  EXPECT_TRUE(probe.variableSetWhileShown);
  EXPECT_TRUE(probe.centred);
  EXPECT_EQ(probe.destroyed, 1);
  EXPECT_EQ(frm_Probe, nullptr);
}

TEST(ShowFormModal, AnErrorInCreateOrShowPassesOnAfterFreeingTheWindow) {
  // Both failure points run in turn; each must pass its exception on, free the form once and leave
  // frm_Probe null.
  for (bool inCreate : {true, false}) {
    probe = ProbeLog{};
    probe.failInCreate = inCreate;
    probe.failInShow = !inCreate;
    try {
      kx::ShowFormModal(frm_Probe);
      ADD_FAILURE() << "no error passed on";
    } catch (const fw::Exception& e) {
      EXPECT_EQ(e.Message(), inCreate ? L"create failed" : L"show failed");
    }
    EXPECT_EQ(probe.destroyed, 1) << inCreate;
    EXPECT_EQ(frm_Probe, nullptr) << inCreate;
  }
}

}  // namespace
