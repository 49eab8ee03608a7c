// MapLayout: where everything goes on the picture, in pixels, with y flipped
// so that row y = 0 of the grid is the bottom row of cells.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "grid/point.hpp"
#include "map/map_request.hpp"

namespace quorvane {

struct PixelPoint {
  double x = 0.0;
  double y = 0.0;
};

struct PixelBox {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;

  double right() const { return left + width; }
  double bottom() const { return top + height; }
  PixelPoint centre() const { return {left + width / 2, top + height / 2}; }
};

// What the layout depends on: the rectangle's size in cells, whether any
// listed point lies left of it (x < 0) or below it (y < 0), which each need a
// strip beside the grid for their markers, and whether the axes are labelled
// in map coordinates, whose y labels set the width of the margin on the left.
struct MapShape {
  std::size_t columns = 1;
  std::size_t rows = 1;
  bool outsideLeft = false;
  bool outsideBelow = false;
  bool mapAxes = false;
  // With map axes: the margin their widest y label and the y name need, in
  // pixels; the margin is kept from kLeftAxisWidth to kMostLeftAxisWidth.
  double mapLeftAxisWidth = 0.0;
  // A band of this height above everything for the picture's own title; 0
  // for none.
  double titleBand = 0.0;
  // The legend's height beyond kLegendHeight, for the rows some pictures add.
  double legendExtra = 0.0;
  // The whole picture's size, the cells as large as fit it (with no upper
  // limit); nothing for kMaxImageSide and kMaxCellSize to set it.
  std::optional<PictureSize> size{};
};

// Title across the top; y tick labels, the left marker strip and the grid;
// below the grid the bottom marker strip and the x tick labels; the legend on
// the right. Cells are square and as large as fits the picture's side limit,
// up to kMaxCellSize; whole pixels from 1 px up, so cell edges stay crisp.
class MapLayout {
 public:
  static constexpr double kMaxImageSide = 2000.0;
  static constexpr double kMaxCellSize = 32.0;
  static constexpr double kTitleHeight = 36.0;
  static constexpr double kLeftAxisWidth = 56.0;
  static constexpr double kMostLeftAxisWidth = 400.0;
  static constexpr double kBottomAxisHeight = 44.0;
  static constexpr double kStripWidth = 16.0;
  static constexpr double kLegendGap = 24.0;
  static constexpr double kLegendWidth = 250.0;
  static constexpr double kLegendHeight = 600.0;
  static constexpr double kPadding = 12.0;

  static constexpr double kTitleBandHeight = 34.0;

  // Throws InputError when `shape.size` leaves no room for a pixel of the
  // grid or for the legend.
  explicit MapLayout(const MapShape& shape);

  // The least picture size `shape` fits (its own size left out).
  static PictureSize leastSize(const MapShape& shape);

  int imageWidth() const { return imageWidth_; }
  int imageHeight() const { return imageHeight_; }
  // Side of one cell in pixels; below 1 on grids too large for a pixel per cell.
  double cellSize() const { return cellSize_; }
  const MapShape& shape() const { return shape_; }

  // The rectangle's cells; whole pixels on every side.
  const PixelBox& grid() const { return grid_; }
  const PixelBox& legend() const { return legend_; }
  const PixelBox& title() const { return title_; }
  // The band of the picture's own title: the picture's width, zero height
  // when it has none.
  PixelBox titleBand() const { return PixelBox{0.0, 0.0, static_cast<double>(imageWidth_), shape_.titleBand}; }
  // The marker strips; zero width or height when the shape has none.
  PixelBox leftStrip() const;
  PixelBox bottomStrip() const;

  // The square of a cell inside the rectangle.
  PixelBox cellBox(Point cell) const;
  // Where a point is drawn: the centre of its cell, or for a listed point
  // outside the rectangle its marker in the strip beside the nearest edge.
  PixelPoint anchorOf(Point p) const;

 private:
  MapShape shape_;
  double cellSize_ = 1.0;
  double leftStripWidth_ = 0.0;
  double bottomStripHeight_ = 0.0;
  PixelBox grid_;
  PixelBox legend_;
  PixelBox title_;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
};

}  // namespace quorvane
