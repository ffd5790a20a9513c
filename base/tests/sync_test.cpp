// The window thread's wait for a worker: it ends once the worker's work is done, sleeps only with
// the flag that tells the worker to wake it, runs the pump with the lock let go, at least every
// interval and not on every wake-up, and lets what the pump raises pass without the lock. Built
// natively too, where ThreadSanitizer watches the worker and the waiting thread.
#include "sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tbase {
namespace {

using namespace std::chrono_literals;

// What a worker shares with the window thread, under Lock.
struct TShared {
  Mutex Lock;
  ConditionVariable Changed;
  bool WindowWaits = false;
  int Done = 0;
};

// Makes Done count up to count under the lock, waking the window thread only when it sleeps.
std::thread Worker(TShared& shared, int count) {
  return std::thread([&shared, count] {
    for (int i = 0; i < count; ++i) {
      bool wake = false;
      {
        std::lock_guard lock(shared.Lock);
        ++shared.Done;
        wake = shared.WindowWaits;
      }
      if (wake) shared.Changed.notify_all();
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
}

TEST(WaitAndPump, WhatIsDoneAlreadyNeitherSleepsNorPumps) {
  TShared shared;
  std::unique_lock lock(shared.Lock);
  int pumps = 0;
  WaitAndPump(
      lock, shared.Changed, shared.WindowWaits, [] { return true; }, [&] { ++pumps; }, 0ms);
  EXPECT_EQ(pumps, 0);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_FALSE(shared.WindowWaits);
}

TEST(WaitAndPump, EndsWhenAWorkerIsDoneHoldingTheLockAndNoLongerWaiting) {
  for (const auto interval : {1ms, kPumpInterval, std::chrono::milliseconds(24h)}) {
    SCOPED_TRACE(interval.count());
    TShared shared;
    std::unique_lock lock(shared.Lock);
    std::thread worker = Worker(shared, 5000);
    bool pumpedWithoutLock = true;
    WaitAndPump(
        lock, shared.Changed, shared.WindowWaits, [&] { return shared.Done == 5000; },
        [&] { pumpedWithoutLock = pumpedWithoutLock && !lock.owns_lock(); }, interval);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_FALSE(shared.WindowWaits);
    EXPECT_TRUE(pumpedWithoutLock);
    lock.unlock();
    worker.join();
  }
}

TEST(WaitAndPump, PumpsWhileNoWorkerWakesIt) {
  // Nothing but the pump makes the wait end: were it not run every interval, this would never return.
  TShared shared;
  std::unique_lock lock(shared.Lock);
  int pumps = 0;
  WaitAndPump(
      lock, shared.Changed, shared.WindowWaits, [&] { return pumps == 3; },
      [&] {
        EXPECT_FALSE(lock.owns_lock());
        ++pumps;
      },
      1ms);
  EXPECT_EQ(pumps, 3);
  EXPECT_TRUE(lock.owns_lock());
}

TEST(WaitAndPump, AWakeUpBeforeTheIntervalIsOverDoesNotPump) {
  // The window's messages are not looked at for every piece a worker hands over.
  TShared shared;
  std::unique_lock lock(shared.Lock);
  std::thread worker = Worker(shared, 2000);
  int pumps = 0;
  WaitAndPump(
      lock, shared.Changed, shared.WindowWaits, [&] { return shared.Done == 2000; }, [&] { ++pumps; },
      std::chrono::milliseconds(24h));
  EXPECT_EQ(pumps, 0);
  lock.unlock();
  worker.join();
}

TEST(WaitAndPump, WhatThePumpRaisesPassesWithTheLockLetGo) {
  TShared shared;
  std::unique_lock lock(shared.Lock);
  EXPECT_THROW(WaitAndPump(
                   lock, shared.Changed, shared.WindowWaits, [] { return false; },
                   [] { throw std::runtime_error("the window closed"); }, 0ms),
               std::runtime_error);
  EXPECT_FALSE(lock.owns_lock());
  EXPECT_FALSE(shared.WindowWaits);
  // A worker can still take the lock.
  std::thread worker = Worker(shared, 1);
  worker.join();
  lock.lock();
  EXPECT_EQ(shared.Done, 1);
}

}  // namespace
}  // namespace tbase
