// The cell map Grid: its hash, its fill and the blocked marker.
#include "grid/grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/read_cell_map.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

TEST(PointHash, IsXorOfTheCoordinatesSignExtended) {
  const PointHash hash;
  EXPECT_EQ(hash(Point{3, 5}), 6u);
  EXPECT_EQ(hash(Point{5, 3}), 6u);
  // In two's complement -1 sign-extended to the width of size_t is all ones, and XOR with 0 leaves
  // it so; extending with zeros would fill just the low 32 bits of a 64-bit hash.
  EXPECT_EQ(hash(Point{-1, 0}), SIZE_MAX);
  EXPECT_FALSE((Point{3, 5} == Point{5, 3}));
  // Both points hash to 6, so a size of 2 shows that equality, not the hash, tells keys apart.
  Grid grid{{Point{3, 5}, 10}, {Point{5, 3}, 20}};
  EXPECT_EQ(grid.size(), 2u);
}

TEST(ReadCsv, FillsTheRectangleWithBlockedCells) {
  testing::TempDir dir;
  const std::string path = dir.file("p.csv");
  testing::writeFile(path, "x,y,t\n0,0,90\n2,1,0\n3,4,1\n-2,5,45\n");
  std::int32_t maxX = -7;
  std::int32_t maxY = -7;
  const Grid grid = readCSV(path, maxX, maxY);
  EXPECT_EQ(maxX, 3);
  EXPECT_EQ(maxY, 5);
  EXPECT_EQ(grid.size(), 4u * 6u + 1u);  // the rectangle plus (-2,5)
  EXPECT_EQ(grid.at(Point{0, 0}), 90);
  EXPECT_EQ(grid.at(Point{2, 1}), 0);
  EXPECT_EQ(grid.at(Point{1, 0}), kBlockedCell);
  EXPECT_EQ(grid.at(Point{3, 4}), kBlockedCell);  // listed with 1: blocked like a fill
  EXPECT_EQ(grid.at(Point{-2, 5}), 45);
  // (-1,5) lies between the listed (-2,5) and the rectangle of x 0 to 3, so it is neither read nor
  // filled in.
  EXPECT_FALSE(grid.contains(Point{-1, 5}));
}

TEST(BuildCellMap, LaterRowForAPositionWins) {
  PointsFile points;
  points.rows = {{{1, 1}, 90}, {{1, 1}, 180}};
  points.maxX = 1;
  points.maxY = 1;
  EXPECT_EQ(buildCellMap<PointHash>(DenseGrid(points)).at(Point{1, 1}), 180);
}

}  // namespace
}  // namespace quorvane
