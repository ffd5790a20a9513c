#include "window_test_support.h"

#include <memory>

#include "components.h"

namespace fwtest {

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
  fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    return answer_;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  fw::App().SetMessageBoxFunction([](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  });
}

void PostToLoop(std::function<void()> call) {
  // A one-shot timer fires from whichever message loop runs next; spent timers stay until exit.
  static std::vector<std::unique_ptr<fw::Timer>> timers;
  auto& timer = timers.emplace_back(std::make_unique<fw::Timer>());
  timer->SetInterval(1);
  timer->OnTimer = [call = std::move(call)](fw::Timer& sender) {
    sender.SetEnabled(false);
    call();
  };
  timer->SetEnabled(true);
}

}  // namespace fwtest
