// Items checked on several threads give the result of checking them in order: the failure with the
// lowest number, every item before it checked once, none checked twice, and the threads ended
// whatever their checks or the pump raise. Built natively too, where ThreadSanitizer watches them.
#include "orderedchecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrelle {
namespace {

// Counts how often each item was checked; an item fails when it is listed in failing.
struct TCounting {
  explicit TCounting(size_t count) : Checked(count) {
    for (auto& c : Checked) c = 0;
  }
  std::vector<std::atomic<int>> Checked;
  std::set<size_t> Failing;
  std::atomic<unsigned> Made{0};

  std::function<TItemCheck()> Maker() {
    return [this] {
      ++Made;
      // State of the thread's own, as an archive opened for it.
      auto own = std::make_shared<size_t>(0);
      return TItemCheck([this, own](size_t item) {
        ++*own;
        ++Checked[item];
        if (item % 97 == 0) std::this_thread::yield();
        return Failing.count(item) != 0 ? "item " + std::to_string(item) + " fails" : std::string();
      });
    };
  }
};

TEST(OrderedChecks, TellsTheFirstFailureAndChecksEveryItemBeforeItOnce) {
  struct TCase {
    size_t Count;
    std::set<size_t> Failing;
    unsigned Threads;
  };
  const TCase cases[] = {
      {5000, {}, 8}, {5000, {4321}, 8}, {5000, {4999}, 4}, {5000, {0}, 8},    {5000, {900, 17, 3000}, 8},
      {3, {}, 8},    {1, {0}, 8},       {0, {}, 4},        {2000, {1500}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + " items, " + std::to_string(c.Threads) + " threads");
    TCounting counting(c.Count);
    counting.Failing = c.Failing;
    std::vector<std::string> problems(c.Count);
    const std::string result = CheckInOrder(problems, c.Threads, counting.Maker(), [] {});
    const size_t first = c.Failing.empty() ? c.Count : *c.Failing.begin();
    EXPECT_EQ(result, c.Failing.empty() ? std::string() : "item " + std::to_string(first) + " fails");
    for (size_t i = 0; i < c.Count; ++i) {
      if (i <= first) {
        ASSERT_EQ(counting.Checked[i].load(), 1) << i;
      } else {
        ASSERT_LE(counting.Checked[i].load(), 1) << i;
      }
    }
    EXPECT_LE(counting.Made.load(), std::max<size_t>(1, std::min<size_t>(c.Count, c.Threads)));
  }
}

TEST(OrderedChecks, AProblemFoundBeforehandStandsAndStopsTheChecksThere) {
  TCounting counting(3000);
  counting.Failing = {2500};
  std::vector<std::string> problems(3000);
  problems[1200] = "found already";
  EXPECT_EQ(CheckInOrder(problems, 8, counting.Maker(), [] {}), "found already");
  EXPECT_EQ(counting.Checked[1200].load(), 0);
  for (size_t i = 0; i < 1200; ++i) ASSERT_EQ(counting.Checked[i].load(), 1) << i;
  EXPECT_EQ(counting.Checked[2500].load(), 0);
}

TEST(OrderedChecks, WhatAThreadsSetUpOrACheckRaisesIsTold) {
  std::atomic<unsigned> made{0};
  std::vector<std::string> problems(400);
  // The second thread cannot set up; the others check as usual.
  const std::string setup = CheckInOrder(
      problems, 4,
      [&made]() -> TItemCheck {
        if (++made == 2) throw std::runtime_error("Cannot open the archive");
        return [](size_t) { return std::string(); };
      },
      [] {});
  EXPECT_EQ(setup, "Cannot open the archive");

  std::vector<std::string> raised(400);
  const std::string check = CheckInOrder(
      raised, 4,
      [] {
        return TItemCheck([](size_t item) -> std::string {
          if (item == 123) throw std::bad_alloc();
          return {};
        });
      },
      [] {});
  EXPECT_EQ(check, "not enough memory.");
  EXPECT_EQ(raised[123], "not enough memory.");
}

TEST(OrderedChecks, ThePumpRunsWhileTheThreadsWorkAndWhatItRaisesEndsThemFirst) {
  std::atomic<bool> release{false};
  std::atomic<int> pumps{0};
  std::vector<std::string> problems(64);
  // The checks wait for the pump, so it must run while they work.
  const auto makeCheck = [&release] {
    return TItemCheck([&release](size_t) {
      while (!release) std::this_thread::yield();
      return std::string();
    });
  };
  EXPECT_EQ(CheckInOrder(problems, 4, makeCheck,
                         [&] {
                           if (++pumps >= 2) release = true;
                         }),
            "");
  EXPECT_GE(pumps.load(), 2);

  struct THalted {};
  release = false;
  std::vector<std::string> halted(64);
  EXPECT_THROW(CheckInOrder(halted, 4, makeCheck,
                            [&] {
                              release = true;
                              throw THalted{};
                            }),
               THalted);
}

}  // namespace
}  // namespace kestrelle
