// The tests of an open cell inside the rectangle and of an open point of a
// points file, and the one wording of a point that is neither.
#include "grid/open_points.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "grid/cell.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// (0,0) open, (1,0) rock, (0,1) and (1,1) open; (-2,1) an open point
// outside the rectangle; (1,2) not listed, outside it.
PointsFile fixture() {
  PointsFile points;
  points.rows = {{{0, 0}, 90}, {{1, 0}, kBlockedCell}, {{0, 1}, 0}, {{1, 1}, 45}, {{-2, 1}, 180}};
  points.maxX = 1;
  points.maxY = 1;
  return points;
}

TEST(OpenPoints, AnOpenCellLiesInsideTheRectangleAndIsNotRock) {
  const DenseGrid grid(fixture());
  const std::pair<Point, std::optional<std::size_t>> cases[] = {
      {{0, 0}, 0},
      {{1, 1}, 3},
      {{1, 0}, std::nullopt},
      {{-2, 1}, std::nullopt},
      {{2, 0}, std::nullopt},
      {{0, 2}, std::nullopt},
  };
  for (const auto& [p, index] : cases) EXPECT_EQ(openCellIndex(grid.values(), grid.width(), p), index) << pointText(p);
  EXPECT_EQ(openCellIndex({}, 0, Point{0, 0}), std::nullopt);
}

// What a look-up of `p` gives: its open-point index, or the message.
template <typename LookUp>
std::string lookUp(const LookUp& find, Point p) {
  try {
    return std::to_string(find(p));
  } catch (const InputError& error) {
    return error.what();
  }
}

TEST(OpenPoints, BothLookUpsOfAnOpenPointAgreeAndWordARefusalAlike) {
  const DenseGrid grid(fixture());
  const OpenPointIndex index(grid);
  const std::pair<Point, std::string> cases[] = {
      {{0, 0}, "0"},
      {{1, 1}, "2"},
      {{-2, 1}, "3"},  // outside the rectangle, but listed open
      {{1, 0}, "(1,0) is a blocked cell of \"m.csv\""},
      {{1, 2}, "(1,2) is not a point of \"m.csv\""},
      {{-1, 0}, "(-1,0) is not a point of \"m.csv\""},
  };
  for (const auto& [p, gives] : cases) {
    EXPECT_EQ(lookUp([&](Point q) { return index.require(q, grid, "m.csv"); }, p), gives);
    EXPECT_EQ(lookUp([&](Point q) { return grid.requireOpen(q, "m.csv"); }, p), gives);
  }
}

}  // namespace
}  // namespace quorvane
