// Distances stay exact across the whole 32-bit coordinate range.
#include "search/euclidean_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace quorvane {
namespace {

TEST(EuclideanDistance, SmallGridValues) {
  EXPECT_EQ(euclideanDistance({0, 0}, {3, 4}), 5.0);
  EXPECT_EQ(euclideanDistance({1, 1}, {0, 0}), std::sqrt(2.0));
  EXPECT_EQ(straightLineDistance({0, 0}, {5, 5}), std::sqrt(50.0));
  EXPECT_EQ(straightLineDistance({-3, 0}, {0, 4}), 5.0);
}

TEST(EuclideanDistance, NoOverflowAtTheExtremes) {
  const Point low{INT32_MIN, INT32_MIN};
  const Point high{INT32_MAX, INT32_MAX};
  // dx = dy = 2^32 - 1: the sum of squares needs 65 bits.
  const double span = 4294967295.0;
  EXPECT_DOUBLE_EQ(euclideanDistance(low, high), span * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(straightLineDistance(low, high), span * std::sqrt(2.0));
  EXPECT_EQ(euclideanDistance({INT32_MIN, 0}, {INT32_MAX, 0}), span);
  EXPECT_EQ(straightLineDistance({0, INT32_MAX}, {0, INT32_MIN}), span);
}

}  // namespace
}  // namespace quorvane
