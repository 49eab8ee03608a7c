// Distances: exact integer sums of squares where the heuristic needs them.
#include "search/euclidean_distance.hpp"

#include <cmath>
#include <cstdint>

namespace quorvane {
namespace {

std::uint64_t absoluteDifference(std::int32_t a, std::int32_t b) {
  const std::int64_t d = static_cast<std::int64_t>(a) - b;
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

}  // namespace

double euclideanDistance(Point a, Point b) {
  const std::uint64_t dx = absoluteDifference(a.x, b.x);
  const std::uint64_t dy = absoluteDifference(a.y, b.y);
  // Each square is below 2^64; their sum may carry into bit 64.
  const std::uint64_t low = dx * dx + dy * dy;
  const bool carry = low < dx * dx;
  double sum;
  if (!carry) {
    sum = static_cast<double>(low);
  } else {
    // 2^64 + low, halved with the lost bit kept as a sticky bit so that the
    // single rounding to double stays correct, then doubled back exactly.
    const std::uint64_t half = (std::uint64_t{1} << 63) | (low >> 1) | (low & 1);
    sum = static_cast<double>(half) * 2.0;
  }
  return std::sqrt(sum);
}

double straightLineDistance(Point a, Point b) {
  const double dx = static_cast<double>(static_cast<std::int64_t>(a.x) - b.x);
  const double dy = static_cast<double>(static_cast<std::int64_t>(a.y) - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace quorvane
