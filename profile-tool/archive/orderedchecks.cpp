#include "orderedchecks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "scopeguard.h"
#include "sync.h"

namespace kestrelle {

namespace {

struct TRun {
  explicit TRun(std::vector<std::string>& problems) : Problems(problems) {}
  std::vector<std::string>& Problems;  // each slot written by the one thread that took its item
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  tbase::Mutex Lock;  // guards what follows
  tbase::ConditionVariable Ended;
  unsigned Running = 0;
  std::string SetupProblem;
};

std::string TextOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "not enough memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void Work(TRun& run, const std::function<TItemCheck()>& makeCheck) noexcept {
  try {
    const TItemCheck check = makeCheck();
    while (!run.Stop) {
      const size_t item = run.Next++;
      if (item >= run.Problems.size()) break;
      if (run.Problems[item].empty()) {
        try {
          run.Problems[item] = check(item);
        } catch (...) {
          // Without a text of its own the item still fails.
          std::string text = TextOf(std::current_exception());
          run.Problems[item] = text.empty() ? "Unknown error" : std::move(text);
        }
      }
      if (!run.Problems[item].empty()) run.Stop = true;
    }
  } catch (...) {
    run.Stop = true;
    const std::string text = TextOf(std::current_exception());
    std::lock_guard lock(run.Lock);
    if (run.SetupProblem.empty()) run.SetupProblem = text.empty() ? "Unknown error" : text;
  }
  {
    std::lock_guard lock(run.Lock);
    --run.Running;
  }
  run.Ended.notify_all();
}

}  // namespace

std::string CheckInOrder(std::vector<std::string>& problems, unsigned threads,
                         const std::function<TItemCheck()>& makeCheck, const std::function<void()>& wait) {
  TRun run(problems);
  threads = static_cast<unsigned>(std::clamp<size_t>(problems.size(), 1, std::max(threads, 1u)));
  std::vector<std::thread> workers;
  std::unique_lock lock(run.Lock, std::defer_lock);
  // The threads end before what they use goes, whatever wait raises meanwhile. Each takes the lock
  // once more to say it ended, so it is let go before they are joined.
  const tbase::ScopeGuard join([&] {
    if (lock.owns_lock()) lock.unlock();
    run.Stop = true;
    for (std::thread& worker : workers) worker.join();
  });
  lock.lock();
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&run, &makeCheck] { Work(run, makeCheck); });
    ++run.Running;
  }
  while (!run.Ended.wait_for(lock, tbase::kPumpInterval, [&run] { return run.Running == 0; })) {
    lock.unlock();
    wait();
    lock.lock();
  }
  if (!run.SetupProblem.empty()) return run.SetupProblem;
  const auto failed = std::find_if(problems.begin(), problems.end(), [](const auto& p) { return !p.empty(); });
  return failed != problems.end() ? *failed : std::string();
}

}  // namespace kestrelle
