#include "testsupport/window_wait.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

#include "application.h"

namespace tessatest {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    fw::App().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

namespace {

// Calls waiting for their timer, by timer id. Each entry leaves the table when its timer fires,
// so nothing of a test's calls is left to be destroyed after main.
std::map<UINT_PTR, std::function<void()>>& PendingCalls() {
  static std::map<UINT_PTR, std::function<void()>> calls;
  return calls;
}

// A call that a test posted and no loop ran before the test ended (a window that never opened)
// must not run in a later test, where what it captured is gone.
class TDropPostedCalls : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [id, call] : PendingCalls()) KillTimer(nullptr, id);
    PendingCalls().clear();
  }
};

void DropPostedCallsAtTestEnd() {
  static const bool installed = [] {
    // GoogleTest owns its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<TDropPostedCalls>().release());
    return true;
  }();
  (void)installed;
}

void CALLBACK RunPosted(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto entry = PendingCalls().extract(id);
  if (entry.empty()) return;
  // The call runs inside DispatchMessage, which no exception may cross.
  try {
    entry.mapped()();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "a posted call raised: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "a posted call raised";
  }
}

}  // namespace

void PostToLoop(std::function<void()> call) {
  DropPostedCallsAtTestEnd();
  // A thread timer without a window fires from any loop that dispatches this thread's messages.
  const UINT_PTR id = SetTimer(nullptr, 0, 1, RunPosted);
  ASSERT_NE(id, 0u) << "SetTimer: " << GetLastError();
  PendingCalls()[id] = std::move(call);
}

}  // namespace tessatest
