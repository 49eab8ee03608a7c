// Snapping map points to cells: the right cells in order, and the points
// refused (off the grid, on rock) named by their labels.
#include "gis/cell_snapping.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "support/print_point.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Three columns, two rows; cell (1,0) is rock. Ten map units per cell, the
// raster's top-left corner at (1000, 2000): cell (x, y) spans map x from
// 1000 + 10x and map y from 1980 + 10y, ten units each way.
class Snapping : public ::testing::Test {
 protected:
  Snapping() {
    geo.transform = {1000, 10, 0, 2000, 0, -10};
    geo.width = 3;
    geo.height = 2;
  }

  std::string refusal(const MapPoint& point) const {
    try {
      snapToCells({point}, geo, grid.values());
    } catch (const InputError& error) {
      return error.what();
    }
    return "(no InputError)";
  }

  GeoReference geo;
  DenseGrid grid{
      PointsFile{.rows = {{{0, 0}, 90}, {{1, 0}, 1}, {{2, 0}, 0}, {{0, 1}, 45}, {{1, 1}, 180}, {{2, 1}, 270}},
                 .maxX = 2,
                 .maxY = 1}};
};

TEST_F(Snapping, FindsTheCellEachPointLiesIn) {
  const std::vector<MapPoint> points = {
      {{1005, 1985}, "a"},      // centre of (0,0)
      {{1029.9, 1999.9}, "b"},  // near the top-right corner of (2,1)
      {{1020, 1980}, "c"},      // on the bottom edge, between (1,0) and (2,0): the one to the right
      {{1010, 1990}, "d"},      // corner shared by four cells: the one to the right and above
      {{1000, 1980}, "e"},      // the grid's bottom-left corner
  };
  EXPECT_EQ(snapToCells(points, geo, grid.values()), (std::vector<Point>{{0, 0}, {2, 1}, {2, 0}, {1, 1}, {0, 0}}));
}

TEST_F(Snapping, RefusesAPointOffTheGridNamingIt) {
  // Just past the left and bottom edges, and on the right and top ones.
  for (const MapXY outside : {MapXY{999.9, 1985}, MapXY{1030, 1985}, MapXY{1005, 1979.9}, MapXY{1005, 2000}}) {
    EXPECT_EQ(refusal(MapPoint{outside, "pts.csv:7"}),
              "pts.csv:7: the point " + mapPointText(outside) +
                  " lies outside the grid, which covers X 1000 to 1030, Y 1980 to 2000");
  }
}

TEST_F(Snapping, RefusesAPointOnRockNamingItAndTheCell) {
  EXPECT_EQ(refusal(MapPoint{{1012, 1981}, "layer.gpkg feature 3"}),
            "layer.gpkg feature 3: the point (1012, 1981) falls on rock, in cell (1,0)");
}

TEST_F(Snapping, TheGeoreferenceMustFitTheGrid) {
  GeoReference other = geo;
  other.height = 3;
  EXPECT_THROW(snapToCells({}, other, grid.values()), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
