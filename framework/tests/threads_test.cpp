// Worker threads reaching the window thread through synchronised calls.
#include "threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "application.h"
#include "exceptiontext.h"
#include "sysutils.h"
#include "testsupport/window_wait.h"

using tessatest::PostToLoop;
using tessatest::PumpUntil;

namespace {

// Makes steps_ synchronised calls, stopping early once terminated. Each call records its thread id
// and writes the step number into the label. done_ is set after the last call returns, which is
// before OnTerminate runs.
class CountingThread : public fw::Thread {
 public:
  CountingThread(fw::Label& label, std::atomic<bool>& done, int steps) : label_(label), done_(done), steps_(steps) {}

  // Filled only inside synchronised calls, so only on the window thread.
  std::vector<DWORD> callThreads;

 protected:
  void Execute() override {
    for (int i = 1; i <= steps_ && !Terminated(); ++i) {
      Synchronize([&] {
        callThreads.push_back(GetCurrentThreadId());
        label_.SetCaption(std::to_wstring(i));
      });
    }
    done_ = true;
  }

 private:
  fw::Label& label_;
  std::atomic<bool>& done_;
  int steps_;
};

// A label and two buttons at fixed positions. The label is the target of the workers' synchronised
// writes.
class WaitForm : public fw::Form {
 public:
  fw::Label lblReadingHive;
  fw::Button btnAnalyze;
  fw::Button btnStop;
  WaitForm() {
    Layout({
        {lblReadingHive, L"lblReadingHive", nullptr, 10, 10, 200, 20},
        {btnAnalyze, L"btnAnalyze", nullptr, 10, 40, 75, 25, L"Analyze"},
        {btnStop, L"btnStop", nullptr, 100, 40, 75, 25, L"Stop"},
    });
  }
};

// The click handler starts a worker and then waits by pumping messages itself. The worker's calls
// must get through this nested pump.
TEST(Thread, SynchronizedCallsRunOnTheWindowThreadWhileAHandlerPumpsMessages) {
  WaitForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  form->Show();
  std::atomic<bool> done{false};
  std::vector<DWORD> callThreads;
  bool terminatedOnWindowThread = false;
  form->btnAnalyze.OnClick = [&](fw::Control&) {
    auto thread = std::make_unique<CountingThread>(form->lblReadingHive, done, 5);
    // Runs on the window thread after Execute ends. It copies the ids before the thread frees
    // itself.
    thread->OnTerminate = [&](fw::Thread& sender) {
      callThreads = static_cast<CountingThread&>(sender).callThreads;
      terminatedOnWindowThread = fw::App().IsWindowThread();
    };
    fw::Thread::Start(std::move(thread));
    // The wait of a long handler: it keeps processing messages until the worker is done.
    while (!done) {
      fw::App().ProcessMessages();
      // Sleeps up to 10 ms, or until input arrives, so the loop does not spin.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  };
  // BM_CLICK is sent, not posted, so the handler and its wait run inside this call.
  SendMessageW(form->btnAnalyze.Handle(), BM_CLICK, 0, 0);
  // callThreads is filled only in OnTerminate, so this also waits for OnTerminate.
  ASSERT_TRUE(PumpUntil([&] { return callThreads.size() == 5; }));
  EXPECT_EQ(form->lblReadingHive.Caption(), L"5");
  // The test thread is the window thread, and every call must have run on it.
  for (DWORD id : callThreads) EXPECT_EQ(id, GetCurrentThreadId());
  EXPECT_TRUE(terminatedOnWindowThread);
}

class StoppableThread : public fw::Thread {
 public:
  explicit StoppableThread(std::atomic<int>& rounds) : rounds_(rounds) {}

 protected:
  // Each round blocks until the window thread has run the empty call, so rounds counts the calls
  // the window thread served.
  void Execute() override {
    while (!Terminated()) {
      Synchronize([] {});
      ++rounds_;
    }
  }

 private:
  std::atomic<int>& rounds_;
};

TEST(Thread, SynchronizeAlsoRunsInsideAModalLoopAndTheTerminatedFlagStopsTheWorker) {
  WaitForm* dialog = nullptr;
  auto owner = fw::CreateForm(dialog);
  std::atomic<int> rounds{0};
  bool ended = false;
  auto thread = std::make_unique<StoppableThread>(rounds);
  thread->OnTerminate = [&](fw::Thread&) { ended = true; };
  StoppableThread* running = fw::Thread::Start(std::move(thread));
  // The timer fires inside ShowModal's loop. PumpUntil nests a second pump there. Terminate and
  // Close then end the dialog, which reports mrCancel.
  PostToLoop([&] {
    // Inside ShowModal's loop: the worker's calls get through, then the dialog closes.
    ASSERT_TRUE(PumpUntil([&] { return rounds > 3; }));
    // `running` is still valid here: OnTerminate cannot run before Execute sees the terminated
    // flag.
    running->Terminate();
    dialog->Close();
  });
  EXPECT_EQ(dialog->ShowModal(), fw::mrCancel);
  EXPECT_TRUE(PumpUntil([&] { return ended; }));
}

// The window-side call throws, Synchronize raises that exception in the worker, and Execute
// catches it. A second exception then escapes Execute and becomes FatalException.
class FailingThread : public fw::Thread {
 public:
  std::wstring caught;
  std::atomic<bool>* done = nullptr;

 protected:
  void Execute() override {
    try {
      Synchronize([] { throw fw::Exception(L"Error: window side failed."); });
    } catch (const fw::Exception& e) {
      caught = e.Message();
    }
    *done = true;
    throw fw::Exception(L"escapes Execute");
  }
};

TEST(Thread, AnExceptionOfASynchronizedCallIsRaisedInTheWorker) {
  std::atomic<bool> done{false};
  std::wstring caught, fatal;
  auto thread = std::make_unique<FailingThread>();
  thread->done = &done;
  // Runs on the window thread after Execute, so both results are read there.
  thread->OnTerminate = [&](fw::Thread& sender) {
    caught = static_cast<FailingThread&>(sender).caught;
    fatal = tbase::ExceptionText(sender.FatalException());
  };
  fw::Thread::Start(std::move(thread));
  // `fatal` is set only in OnTerminate, so this waits for it to run.
  ASSERT_TRUE(PumpUntil([&] { return !fatal.empty(); }));
  EXPECT_EQ(caught, L"Error: window side failed.");
  EXPECT_EQ(fatal, L"escapes Execute");
}

TEST(Thread, SynchronizedCallsGetThroughAMessageLoopThatIsNotTheLayers) {
  // As inside a message box or a file dialog: a plain loop that only dispatches.
  std::atomic<bool> done{false};
  bool ran = false;
  struct Caller : fw::Thread {
    bool* ran;
    std::atomic<bool>* done;
    void Execute() override {
      Synchronize([this] { *ran = true; });
      *done = true;
    }
  };
  auto caller = std::make_unique<Caller>();
  caller->ran = &ran;
  caller->done = &done;
  fw::Thread::Start(std::move(caller));
  // The 10 s limit makes a lost call fail the test instead of hanging it.
  auto end = GetTickCount64() + 10000;
  MSG message;
  while (!done && GetTickCount64() < end) {
    // With no handles, the wait returns WAIT_OBJECT_0 only when input arrives. Otherwise it times
    // out after 50 ms, and the loop checks `done` and the time again.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) continue;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  EXPECT_TRUE(ran);
}

TEST(Thread, SynchronizeOnTheWindowThreadRunsAtOnce) {
  bool ran = false;
  // On the window thread the call runs at once, before Synchronize returns.
  fw::App().Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
