// A mutex and a condition variable for data that worker threads share, with the interface of the
// standard ones. The standard ones of our Windows compilers sit on winpthreads, whose waits and
// wake-ups are kernel objects: under Wine every one is a round trip to the server, which for
// thousands of files cost more than the work handed over. The system's slim locks and condition
// variables stay in the process. Natively these are the standard ones, which ThreadSanitizer
// knows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tbase {

#ifdef _WIN32

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  friend class ConditionVariable;
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  void notify_one() { WakeConditionVariable(&condition_); }
  void notify_all() { WakeAllConditionVariable(&condition_); }

  void wait(std::unique_lock<Mutex>& lock) { Sleep(lock, INFINITE); }
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& time) {
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(time).count();
    const DWORD wait = ms <= 0 ? 0 : ms >= 0xFFFFFFFELL ? 0xFFFFFFFEu : static_cast<DWORD>(ms);
    return Sleep(lock, wait) ? std::cv_status::no_timeout : std::cv_status::timeout;
  }
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& time, Predicate ready) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!ready()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) return ready();
      wait_for(lock, end - now);
    }
    return true;
  }

 private:
  // False when the time ran out.
  bool Sleep(std::unique_lock<Mutex>& lock, DWORD ms) {
    return SleepConditionVariableSRW(&condition_, &lock.mutex()->lock_, ms, 0) != 0;
  }
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

// How long the window thread waits for a worker before the window gets its messages: short
// enough that a window being moved or painted does not look hung.
inline constexpr std::chrono::milliseconds kPumpInterval{15};

// Waits with the lock held until done() holds, sleeping on condition; waiting is true while it
// sleeps, so that those who make done() hold know whether to wake it. pump runs with the lock let
// go at least every interval: the window's message pump. What pump raises passes, the lock let go.
template <class Done, class Pump>
void WaitAndPump(std::unique_lock<Mutex>& lock, ConditionVariable& condition, bool& waiting, Done done, Pump pump,
                 std::chrono::milliseconds interval) {
  auto lastPump = std::chrono::steady_clock::now();
  while (!done()) {
    waiting = true;
    condition.wait_for(lock, interval);
    waiting = false;
    if (std::chrono::steady_clock::now() - lastPump >= interval) {
      lock.unlock();
      pump();
      lock.lock();
      lastPump = std::chrono::steady_clock::now();
    }
  }
}

}  // namespace tbase
