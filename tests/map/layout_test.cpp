// Layout: cell size against grid size, the picture's size limit, y upward,
// and where points outside the rectangle are drawn.
#include "map/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane {
namespace {

TEST(MapLayout, SizesCellsToTheGridWithinTheSideLimit) {
  struct Case {
    std::size_t columns;
    std::size_t rows;
    double cellSize;  // 0: any size below one pixel
  };
  const Case cases[] = {
      {1, 1, 32.0},    {30, 20, 32.0},   // small grids get the largest cells
      {100, 10, 16.0}, {10, 100, 19.0},  // limited by the width, by the height
      {1600, 3, 1.0},  {3000, 700, 0.0}, {5, 100000, 0.0},
  };
  for (const Case& c : cases) {
    const MapLayout layout(MapShape{c.columns, c.rows, true, true});
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    if (c.cellSize > 0) {
      EXPECT_EQ(layout.cellSize(), c.cellSize);
    } else {
      EXPECT_LT(layout.cellSize(), 1.0);
      EXPECT_GT(layout.cellSize(), 0.0);
    }
    EXPECT_LE(layout.imageWidth(), MapLayout::kMaxImageSide);
    EXPECT_LE(layout.imageHeight(), MapLayout::kMaxImageSide);
    // The whole grid is inside the picture, at whole pixels.
    const PixelBox& grid = layout.grid();
    EXPECT_EQ(grid.left, std::floor(grid.left));
    EXPECT_EQ(grid.top, std::floor(grid.top));
    const PixelBox last = layout.cellBox(Point{static_cast<std::int32_t>(c.columns - 1), 0});
    EXPECT_LT(last.left, grid.right());
    EXPECT_LE(last.right(), grid.right() + 1.0);
    EXPECT_LE(grid.right(), layout.legend().left);
    EXPECT_LE(layout.legend().right(), layout.imageWidth());
    EXPECT_LE(grid.bottom() + MapLayout::kStripWidth, layout.imageHeight());
    EXPECT_LE(layout.legend().bottom(), layout.imageHeight());
  }
}

TEST(MapLayout, RowZeroIsTheBottomRowAndColumnZeroTheLeftColumn) {
  const MapLayout layout(MapShape{5, 4, false, false});
  const PixelBox& grid = layout.grid();
  const PixelBox origin = layout.cellBox(Point{0, 0});
  EXPECT_EQ(origin.left, grid.left);
  EXPECT_EQ(origin.bottom(), grid.bottom());
  const PixelBox topRight = layout.cellBox(Point{4, 3});
  EXPECT_EQ(topRight.top, grid.top);
  EXPECT_EQ(topRight.right(), grid.right());
  EXPECT_LT(layout.cellBox(Point{0, 1}).top, origin.top);
  EXPECT_GT(layout.cellBox(Point{1, 0}).left, origin.left);
}

TEST(MapLayout, OutsidePointsSitInAStripBesideTheNearestEdge) {
  const MapLayout layout(MapShape{6, 4, true, true});
  const PixelBox& grid = layout.grid();
  const PixelBox left = layout.leftStrip();
  const PixelBox below = layout.bottomStrip();
  ASSERT_GT(left.width, 0.0);
  ASSERT_GT(below.height, 0.0);
  EXPECT_EQ(left.right(), grid.left);
  EXPECT_EQ(below.top, grid.bottom());

  // Left of the grid, level with its own row, however far out.
  for (const Point p : {Point{-1, 2}, Point{-500, 2}}) {
    const PixelPoint at = layout.anchorOf(p);
    EXPECT_GT(at.x, left.left);
    EXPECT_LT(at.x, left.right());
    EXPECT_EQ(at.y, layout.cellBox(Point{0, 2}).centre().y);
  }
  // Below the grid, under its own column.
  const PixelPoint below3 = layout.anchorOf(Point{3, -7});
  EXPECT_EQ(below3.x, layout.cellBox(Point{3, 0}).centre().x);
  EXPECT_GT(below3.y, below.top);
  EXPECT_LT(below3.y, below.bottom());
  // Both negative: the corner where the strips meet.
  const PixelPoint corner = layout.anchorOf(Point{-1, -1});
  EXPECT_LT(corner.x, grid.left);
  EXPECT_GT(corner.y, grid.bottom());
  // Inside points are cell centres.
  EXPECT_EQ(layout.anchorOf(Point{2, 1}).x, layout.cellBox(Point{2, 1}).centre().x);
}

TEST(MapLayout, NoStripsWithoutOutsidePoints) {
  const MapLayout with(MapShape{6, 4, true, true});
  const MapLayout without(MapShape{6, 4, false, false});
  EXPECT_EQ(without.leftStrip().width, 0.0);
  EXPECT_EQ(without.bottomStrip().height, 0.0);
  EXPECT_EQ(with.grid().left - without.grid().left, MapLayout::kStripWidth);
}

}  // namespace
}  // namespace quorvane
