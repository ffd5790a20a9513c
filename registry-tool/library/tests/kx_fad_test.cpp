#include "kx_fad.h"

#include <gtest/gtest.h>

namespace {

struct PercentCase {
  int64_t part, total;
  int32_t expected;
};

TEST(PercentOf, RoundsHalfToEvenAndGuardsZeroTotal) {
  const PercentCase cases[] = {
      {1, 8, 12}, {3, 8, 38}, {5, 0, 0}, {150, 100, 150}, {0, 7, 0}, {-1, 4, -25}, {1, 3, 33}, {2, 3, 67},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::PercentOf(c.part, c.total), c.expected) << c.part << "/" << c.total;
  }
}

TEST(BytesToKB, TruncatesTowardZeroAndGroupsThousands) {
  // The test prefix's user locale groups with a comma.
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1023), L"0 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1536000), L"1,500 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(-2048), L"-2 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(-1), L"0 KB");
  EXPECT_EQ(kx::TBConversionSize::BytesToKB(1024LL * 1234567), L"1,234,567 KB");
}

}  // namespace
