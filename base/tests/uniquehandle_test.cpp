// The owner's contract with a handle kind of the test's own, so that it also runs natively.
#include "uniquehandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tbase {
namespace {

std::vector<int> closed;

struct CountedTraits {
  using Handle = int;
  static Handle Empty() { return -1; }
  static void Close(Handle handle) { closed.push_back(handle); }
};
using Counted = UniqueHandle<CountedTraits>;

class UniqueHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesWhatItHoldsOnceAndNeverTheEmptyValue) {
  { Counted none; }
  { Counted zero(0); }  // zero is a valid handle here, only -1 means none
  EXPECT_EQ(closed, std::vector<int>{0});
}

TEST_F(UniqueHandleTest, OutAndResetCloseTheFormerHandleFirst) {
  Counted owner(1);
  *owner.out() = 2;
  EXPECT_EQ(closed, std::vector<int>{1});
  owner.reset(3);
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
  EXPECT_EQ(owner.release(), 3);
  EXPECT_FALSE(owner);
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
}

TEST_F(UniqueHandleTest, MovingHandsOverWithoutClosing) {
  Counted a(4);
  Counted b(std::move(a));
  EXPECT_TRUE(closed.empty());
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), 4);
  Counted c(5);
  c = std::move(b);
  EXPECT_EQ(closed, std::vector<int>{5});
  auto& self = c;
  c = std::move(self);
  EXPECT_EQ(c.get(), 4);
  EXPECT_EQ(closed, std::vector<int>{5});
}

}  // namespace
}  // namespace tbase
