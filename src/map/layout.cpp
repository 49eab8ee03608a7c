// Sizing the cells to the grid, and placing the grid, strips and legend.
#include "map/layout.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "system/error_types.hpp"

namespace quorvane {

namespace {

// The room around the grid, in pixels: across it and up and down.
struct Margins {
  // Already counted in across; kept apart because the grid's left edge is placed from it.
  double leftAxis = 0.0;
  // All the width that is not cells, so picture width less this is the room for columns.
  double across = 0.0;
  double upDown = 0.0;
  double legendBottom = 0.0;  // with the padding below it
};

// Both leastSize and the constructor take their margins from here, so the size check and the cell
// sizing cannot disagree.
Margins marginsOf(const MapShape& shape) {
  Margins m;
  // Whole pixels, so that the grid's edges stay on pixel edges; never so
  // wide that the grid loses its room.
  m.leftAxis = shape.mapAxes ? std::clamp(std::ceil(shape.mapLeftAxisWidth), MapLayout::kLeftAxisWidth,
                                          MapLayout::kMostLeftAxisWidth)
                             : MapLayout::kLeftAxisWidth;
  // With no strips or map axes this is 56 + 24 + 250 + 12 = 342.
  m.across = m.leftAxis + (shape.outsideLeft ? MapLayout::kStripWidth : 0.0) + MapLayout::kLegendGap +
             MapLayout::kLegendWidth + MapLayout::kPadding;
  m.upDown = shape.titleBand + MapLayout::kTitleHeight + (shape.outsideBelow ? MapLayout::kStripWidth : 0.0) +
             MapLayout::kBottomAxisHeight;
  // The legend stands beside the grid, so its height is a separate demand and not part of upDown:
  // 36 + 600 + 12 = 648 with no extras.
  m.legendBottom =
      shape.titleBand + MapLayout::kTitleHeight + MapLayout::kLegendHeight + shape.legendExtra + MapLayout::kPadding;
  return m;
}

}  // namespace

// One pixel is added each way for the grid. The plain shape needs 342 + 1 = 343 across and the
// larger of 81 and 648 down, so 343x648.
PictureSize MapLayout::leastSize(const MapShape& shape) {
  const Margins m = marginsOf(shape);
  return PictureSize{static_cast<int>(std::ceil(m.across)) + 1,
                     static_cast<int>(std::ceil(std::max(m.upDown + 1.0, m.legendBottom)))};
}

MapLayout::MapLayout(const MapShape& shape) : shape_(shape) {
  // An empty rectangle is laid out as one cell, which keeps the divisions below from dividing by
  // zero.
  shape_.columns = std::max<std::size_t>(shape_.columns, 1);
  shape_.rows = std::max<std::size_t>(shape_.rows, 1);
  leftStripWidth_ = shape_.outsideLeft ? kStripWidth : 0.0;
  bottomStripHeight_ = shape_.outsideBelow ? kStripWidth : 0.0;

  const Margins margins = marginsOf(shape_);
  const auto columns = static_cast<double>(shape_.columns);
  const auto rows = static_cast<double>(shape_.rows);
  if (shape_.size) {
    // Checked before the cells are sized: from the least size up, the room left for the grid is
    // above zero.
    const PictureSize least = leastSize(shape_);
    if (shape_.size->width < least.width || shape_.size->height < least.height) {
      throw InputError("--size " + std::to_string(shape_.size->width) + "x" + std::to_string(shape_.size->height) +
                       " is too small for this picture: it needs at least " + std::to_string(least.width) + "x" +
                       std::to_string(least.height));
    }
    cellSize_ =
        std::min((shape_.size->width - margins.across) / columns, (shape_.size->height - margins.upDown) / rows);
  } else {
    // The tightest of the three limits wins. A plain 100 by 50 grid gets min(32, 1658 / 100, 1920
    // / 50) = 16.58, floored to 16 below.
    cellSize_ =
        std::min({kMaxCellSize, (kMaxImageSide - margins.across) / columns, (kMaxImageSide - margins.upDown) / rows});
  }
  // Sizes under a pixel keep their fraction, as flooring them would give 0.
  if (cellSize_ >= 1.0) cellSize_ = std::floor(cellSize_);

  const double top = shape_.titleBand + kTitleHeight;
  grid_.left = margins.leftAxis + leftStripWidth_;
  grid_.top = top;
  // Below a pixel per cell, cell c falls in pixel floor(c * cellSize): the
  // last cell's pixel is the last pixel.
  const auto pixelsFor = [this](double cells) {
    // For 4000 columns at 0.4145 pixels each, floor(3999 * 0.4145) + 1 = 1658 pixels.
    return cellSize_ >= 1.0 ? cells * cellSize_ : std::floor((cells - 1.0) * cellSize_) + 1.0;
  };
  grid_.width = pixelsFor(columns);
  grid_.height = pixelsFor(rows);

  legend_ = PixelBox{grid_.right() + kLegendGap, top, kLegendWidth, kLegendHeight + shape_.legendExtra};
  title_ = PixelBox{kPadding, shape_.titleBand, legend_.right() - kPadding, kTitleHeight};
  imageWidth_ = static_cast<int>(legend_.right() + kPadding);
  imageHeight_ =
      static_cast<int>(std::max(grid_.bottom() + bottomStripHeight_ + kBottomAxisHeight, legend_.bottom() + kPadding));
  // A requested size is met exactly; since everything is placed from the top left, room left over
  // falls to the right and below.
  if (shape_.size) {
    imageWidth_ = shape_.size->width;
    imageHeight_ = shape_.size->height;
  }
}

// Runs on past the grid's bottom by the lower strip's height, so both strips cover the corner
// where points with x and y below 0 go.
PixelBox MapLayout::leftStrip() const {
  return PixelBox{grid_.left - leftStripWidth_, grid_.top, leftStripWidth_, grid_.height + bottomStripHeight_};
}

PixelBox MapLayout::bottomStrip() const {
  return PixelBox{grid_.left - leftStripWidth_, grid_.bottom(), grid_.width + leftStripWidth_, bottomStripHeight_};
}

PixelBox MapLayout::cellBox(Point cell) const {
  const double column = static_cast<double>(cell.x);
  // Row 0 of 10 is drawn 9 rows down. The subtraction is done in doubles, so it cannot wrap as the
  // unsigned row count could.
  const double rowFromTop = static_cast<double>(shape_.rows) - 1.0 - static_cast<double>(cell.y);
  return PixelBox{grid_.left + column * cellSize_, grid_.top + rowFromTop * cellSize_, cellSize_, cellSize_};
}

PixelPoint MapLayout::anchorOf(Point p) const {
  // Negative coordinates are clamped to get a real cell, and each one is then replaced by the
  // strip's middle: (-1, 3) keeps the height of row 3 but moves into the left strip.
  const PixelPoint inside = cellBox(Point{std::max(p.x, 0), std::max(p.y, 0)}).centre();
  return PixelPoint{p.x < 0 ? grid_.left - leftStripWidth_ / 2 : inside.x,
                    p.y < 0 ? grid_.bottom() + bottomStripHeight_ / 2 : inside.y};
}

}  // namespace quorvane
