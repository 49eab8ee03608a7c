// Shard arithmetic: exact slices for any K and N, however large.
#include "run/shard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorvane {
namespace {

TEST(ScaledDown, IsTheExactFloorOfTheProductOverTheDivisor) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Several products here exceed 64 bits, so multiplying first would wrap. For example, (m-1) * 3
  // / m is 3 - 3/m, whose floor is 2.
  const struct {
    std::size_t a, b, c, expected;
  } cases[] = {
      {0, 10, 3, 0},
      {1, 10, 3, 3},
      {2, 10, 3, 6},
      {3, 10, 3, 10},
      {kMax - 1, 3, kMax, 2},
      {kMax, 3, kMax, 3},
      {kMax / 2, kMax, kMax, kMax / 2},
      {kMax - 1, kMax - 1, kMax, kMax - 2},  // (m-1)^2 / m = m - 2 + 1/m
      {std::size_t{1} << 40, std::size_t{1} << 40, std::size_t{1} << 41, std::size_t{1} << 39},
  };
  for (const auto& c : cases) EXPECT_EQ(scaledDown(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(ScaledDown, AgreesWithWideArithmeticOnSmallValues) {
  for (std::size_t c = 1; c < 40; ++c) {
    // The plain formula can serve as the reference because its products stay at or below 39 * 56 =
    // 2184. The divisor starts at 1.
    for (std::size_t a = 0; a <= c; ++a) {
      for (std::size_t b = 0; b < 60; b += 7) EXPECT_EQ(scaledDown(a, b, c), a * b / c) << a << " " << b << " " << c;
    }
  }
}

TEST(Shard, HugeCountsSliceWithoutOverflow) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const Shard last{kMax, kMax};
  EXPECT_EQ(last.firstSource(3), 2u);
  EXPECT_EQ(last.endSource(3), 3u);
  // The index counts from 1, so the slice starts at the floor of (2^63 - 1) * 1000 / (2^64 - 1),
  // just under 500, and ends at that of 2^63 * 1000 / (2^64 - 1), just over it.
  const Shard middle{kMax / 2 + 1, kMax};
  EXPECT_EQ(middle.firstSource(1000), 499u);
  EXPECT_EQ(middle.endSource(1000), 500u);
  // The text is 2^64 - 1, the largest 64-bit value.
  const Shard parsed = *parseShard("18446744073709551615/18446744073709551615");
  EXPECT_EQ(parsed.index, kMax);
  EXPECT_EQ(parsed.count, kMax);
}

}  // namespace
}  // namespace quorvane
