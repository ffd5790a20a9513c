/*
 * Checks that a guard's cleanup runs once on normal exit and once on an exception, that it does
 * not run after Dismiss, and that guards in one scope end in reverse order of construction.
 */
#include "scopeguard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tbase {
namespace {

TEST(ScopeGuard, RunsOnceOnEveryWayOutUnlessDismissed) {
  int runs = 0;
  {
    ScopeGuard guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);

  try {
    ScopeGuard guard([&] { ++runs; });
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 2);

  {
    ScopeGuard guard([&] { ++runs; });
    guard.Dismiss();
  }
  EXPECT_EQ(runs, 2);
}

TEST(ScopeGuard, GuardsEndInReverseOrder) {
  std::string order;
  {
    ScopeGuard first([&] { order += "1"; });
    ScopeGuard second([&] { order += "2"; });
  }
  EXPECT_EQ(order, "21");
}

}  // namespace
}  // namespace tbase
