// Sizing the cells to the grid, and placing the grid, strips and legend.
#include "map/layout.hpp"

#include <algorithm>
#include <cmath>

namespace quorvane {

MapLayout::MapLayout(const MapShape& shape) : shape_(shape) {
  shape_.columns = std::max<std::size_t>(shape_.columns, 1);
  shape_.rows = std::max<std::size_t>(shape_.rows, 1);
  leftStripWidth_ = shape_.outsideLeft ? kStripWidth : 0.0;
  bottomStripHeight_ = shape_.outsideBelow ? kStripWidth : 0.0;

  // Whole pixels, so that the grid's edges stay on pixel edges; never so
  // wide that the grid loses its room.
  const double leftAxisWidth = shape_.mapAxes
                                   ? std::clamp(std::ceil(shape_.mapLeftAxisWidth), kLeftAxisWidth, kMostLeftAxisWidth)
                                   : kLeftAxisWidth;
  const double aroundX = leftAxisWidth + leftStripWidth_ + kLegendGap + kLegendWidth + kPadding;
  const double aroundY = kTitleHeight + bottomStripHeight_ + kBottomAxisHeight;
  const auto columns = static_cast<double>(shape_.columns);
  const auto rows = static_cast<double>(shape_.rows);
  cellSize_ = std::min({kMaxCellSize, (kMaxImageSide - aroundX) / columns, (kMaxImageSide - aroundY) / rows});
  if (cellSize_ >= 1.0) cellSize_ = std::floor(cellSize_);

  grid_.left = leftAxisWidth + leftStripWidth_;
  grid_.top = kTitleHeight;
  // Below a pixel per cell, cell c falls in pixel floor(c * cellSize): the
  // last cell's pixel is the last pixel.
  const auto pixelsFor = [this](double cells) {
    return cellSize_ >= 1.0 ? cells * cellSize_ : std::floor((cells - 1.0) * cellSize_) + 1.0;
  };
  grid_.width = pixelsFor(columns);
  grid_.height = pixelsFor(rows);

  legend_ = PixelBox{grid_.right() + kLegendGap, kTitleHeight, kLegendWidth, kLegendHeight};
  title_ = PixelBox{kPadding, 0.0, legend_.right() - kPadding, kTitleHeight};
  imageWidth_ = static_cast<int>(legend_.right() + kPadding);
  imageHeight_ =
      static_cast<int>(std::max(grid_.bottom() + bottomStripHeight_ + kBottomAxisHeight, legend_.bottom() + kPadding));
}

PixelBox MapLayout::leftStrip() const {
  return PixelBox{grid_.left - leftStripWidth_, grid_.top, leftStripWidth_, grid_.height + bottomStripHeight_};
}

PixelBox MapLayout::bottomStrip() const {
  return PixelBox{grid_.left - leftStripWidth_, grid_.bottom(), grid_.width + leftStripWidth_, bottomStripHeight_};
}

PixelBox MapLayout::cellBox(Point cell) const {
  const double column = static_cast<double>(cell.x);
  const double rowFromTop = static_cast<double>(shape_.rows) - 1.0 - static_cast<double>(cell.y);
  return PixelBox{grid_.left + column * cellSize_, grid_.top + rowFromTop * cellSize_, cellSize_, cellSize_};
}

PixelPoint MapLayout::anchorOf(Point p) const {
  const PixelPoint inside = cellBox(Point{std::max(p.x, 0), std::max(p.y, 0)}).centre();
  return PixelPoint{p.x < 0 ? grid_.left - leftStripWidth_ / 2 : inside.x,
                    p.y < 0 ? grid_.bottom() + bottomStripHeight_ / 2 : inside.y};
}

}  // namespace quorvane
