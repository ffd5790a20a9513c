// Driving a window that kx::ShowFormModal shows: a check that runs inside its modal loop once the
// window is visible, and keystrokes that must close it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>

#include "kx_frm.h"
#include "testsupport/window_wait.h"

namespace tessatest {

// Shows the window and runs check in its modal loop once it is on the screen. Check must have
// the window closed (a button, WM_CLOSE); a modal window closes only when check has returned.
// Returns whether check ran.
template <class F>
bool ShowModalAndRun(F*& variable, const std::function<void(F& form)>& check) {
  bool ran = false;
  tessatest::PostToLoop([&] {
    F& form = *variable;
    EXPECT_TRUE(tessatest::PumpUntil([&] { return IsWindowVisible(form.Handle()) != FALSE; }));
    ran = true;
    check(form);
  });
  kx::ShowFormModal(variable);
  EXPECT_EQ(variable, nullptr);
  return ran;
}

// Posts a key press to target as the keyboard gives it (the loop makes its character), and
// once the loop has handled it, closes window itself if the key did not. True when the key
// closed the window. Call it from a check of ShowModalAndRun.
class TKeyClose {
 public:
  void Press(HWND window, HWND target, WPARAM key) {
    SetFocus(target);
    PostMessageW(target, WM_KEYDOWN, key, 1);
    auto state = state_;
    tessatest::PostToLoop([state, window] {
      state->checked = true;
      if (IsWindow(window) && IsWindowVisible(window)) {
        state->closedByKey = false;
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
    });
  }
  // After ShowModalAndRun returned.
  bool ClosedByKey() {
    EXPECT_TRUE(tessatest::PumpUntil([&] { return state_->checked; }));
    return state_->checked && state_->closedByKey;
  }

 private:
  struct State {
    bool checked = false;
    bool closedByKey = true;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tessatest
