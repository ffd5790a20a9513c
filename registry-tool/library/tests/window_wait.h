// Waiting in window tests: bounded message pumps, never sleeps.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "application.h"
#include "components.h"

namespace kxtest {

// Pumps messages until done holds or timeout passes; returns whether it holds.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    fw::App().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Runs call from whichever message loop runs next, a modal one included.
inline void PostToLoop(std::function<void()> call) {
  static std::vector<std::unique_ptr<fw::Timer>> timers;  // spent timers stay until the test ends
  auto& timer = timers.emplace_back(std::make_unique<fw::Timer>());
  timer->SetInterval(1);
  timer->OnTimer = [call = std::move(call)](fw::Timer& sender) {
    sender.SetEnabled(false);
    call();
  };
  timer->SetEnabled(true);
}

}  // namespace kxtest
