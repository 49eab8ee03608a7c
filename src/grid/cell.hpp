// What a cell of the rectangle holds and which cells neighbour it: the blocked
// value, the eight moves, and the one bounds check every search makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "grid/point.hpp"

namespace quorvane {

// Cell value of a blocked cell: no path may enter it and it is not an open
// point. Any other value is the flow angle of the cell in whole degrees, so a
// flow angle of exactly 1 degree also blocks a cell.
inline constexpr std::int32_t kBlockedCell = 1;

// The eight moves, always tried in this order: which of two equal-cost paths
// the A* search returns depends on it.
inline constexpr std::array<Point, 8> kNeighbourOffsets = {Point{-1, 0}, Point{1, 0},   Point{0, -1}, Point{0, 1},
                                                           Point{1, 1},  Point{-1, -1}, Point{1, -1}, Point{-1, 1}};

// The cell one move of `offset` from `p`, if it lies in the rectangle
// (0,0)..(maxX,maxY). Summed in 64 bits: a listed point near the 32-bit
// limits must not overflow.
inline std::optional<Point> neighbourInside(Point p, Point offset, std::int32_t maxX, std::int32_t maxY) {
  const std::int64_t x = std::int64_t{p.x} + offset.x;
  const std::int64_t y = std::int64_t{p.y} + offset.y;
  if (x < 0 || y < 0 || x > maxX || y > maxY) return std::nullopt;
  return Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace quorvane
