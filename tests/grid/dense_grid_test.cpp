// The dense rectangle and the order of the open points.
#include "grid/dense_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "grid/cell.hpp"
#include "grid/cell_grid.hpp"
#include "grid/grid.hpp"
#include "support/read_cell_map.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

TEST(DenseGrid, OpenPointsComeInFirstListedOrder) {
  // (2,0) is listed first as blocked then opened: it keeps its first place.
  // (0,1) is opened then blocked: it is not open. (-3,1) is outside.
  const PointsFile points =
      parsePointsText("x,y,t\n2,0,1\n1,1,45\n0,1,90\n-3,1,0\n2,0,180\n0,1,1\n1,1,0\n-3,1,90\n", "p.csv");
  const DenseGrid grid(points);
  EXPECT_EQ(grid.openPoints(), (std::vector<Point>{{2, 0}, {1, 1}, {-3, 1}}));
  EXPECT_EQ(grid.openAngles(), (std::vector<std::int32_t>{180, 0, 90}));
  EXPECT_EQ(grid.cellCount(), 6u);
  EXPECT_EQ(grid.values()[grid.indexOf(Point{0, 1})], kBlockedCell);
  EXPECT_EQ(grid.values()[grid.indexOf(Point{0, 0})], kBlockedCell);
  EXPECT_EQ(grid.pointAt(grid.indexOf(Point{2, 1})), (Point{2, 1}));
}

// A raster's cells make the grid its points make (listed as listedPointsOf
// lists them): the same values, the open points in index order, and the
// rules and friction as they are.
TEST(DenseGrid, FromCellsIsTheGridOfTheirPoints) {
  CellGrid cells;
  cells.width = 3;
  cells.height = 2;
  cells.values = {kBlockedCell, 90, -45, 7, kBlockedCell, 180};
  cells.angles = AngleConvention::kAzimuth;
  cells.friction = {1, 2, 3, 4, 5, 6};
  cells.cornerCutting = false;
  PointsFile points;
  points.maxX = 2;
  points.maxY = 1;
  points.angles = cells.angles;
  points.friction = cells.friction;
  points.cornerCutting = false;
  for (std::size_t index = 0; index < cells.values.size(); ++index) {
    const Point p{static_cast<std::int32_t>(index % 3), static_cast<std::int32_t>(index / 3)};
    if (cells.values[index] != kBlockedCell) points.rows.push_back(PointRow{p, cells.values[index]});
  }
  cells.contentHash = points.contentHash = 77;
  const PointsFile listed = listedPointsOf(cells);
  EXPECT_EQ(listed.rows, points.rows);
  EXPECT_EQ(
      std::tie(listed.maxX, listed.maxY, listed.angles, listed.friction, listed.cornerCutting, listed.contentHash),
      std::tie(points.maxX, points.maxY, points.angles, points.friction, points.cornerCutting, points.contentHash));
  const DenseGrid fromPoints(points);
  const DenseGrid fromCells(cells);
  EXPECT_EQ(fromCells.openPoints(), (std::vector<Point>{{1, 0}, {2, 0}, {0, 1}, {2, 1}}));
  EXPECT_EQ(fromCells.openPoints(), fromPoints.openPoints());
  EXPECT_EQ(fromCells.openAngles(), fromPoints.openAngles());
  EXPECT_TRUE(std::ranges::equal(fromCells.values(), fromPoints.values()));
  EXPECT_TRUE(std::ranges::equal(fromCells.friction(), fromPoints.friction()));
  EXPECT_EQ(fromCells.maxX(), 2);
  EXPECT_EQ(fromCells.maxY(), 1);
  EXPECT_TRUE(fromCells.foldedAngles());
  EXPECT_FALSE(fromCells.cornerCutting());
}

TEST(DenseGrid, AgreesWithTheCellMapReadFromTheSameFile) {
  testing::TempDir dir;
  const std::string path = dir.file("p.csv");
  testing::writeFile(path, "h\n0,0,90\n3,1,0\n2,2,1\n1,1,-45\n-1,-1,0\n");
  const DenseGrid dense(readPointsFile(path));
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  const Grid cells = readCSV(path, maxX, maxY);
  EXPECT_EQ(cells.size(), dense.cellCount() + 1);  // and (-1,-1), open outside
  for (std::size_t i = 0; i < dense.cellCount(); ++i) {
    EXPECT_EQ(dense.values()[i], cells.at(dense.pointAt(i)));
  }
  EXPECT_EQ(cells.at(Point{-1, -1}), 0);
}

}  // namespace
}  // namespace quorvane
