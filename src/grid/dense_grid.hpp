// DenseGrid: a points file's grid, its rectangle of cells (the CellGrid a
// raster is read into) and the open points in the order the file first
// names them.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid/cell_grid.hpp"
#include "grid/point.hpp"
#include "grid/points_file.hpp"

namespace quorvane {

// Built in one linear pass over the rows; nothing here goes through a hash map
// keyed by position, so building and reading stay fast on large grids.
class DenseGrid {
 public:
  explicit DenseGrid(const PointsFile& points);
  // A raster's cells as they are, every open cell an open point in index
  // order (bottom row first), as the points of the same raster list them.
  explicit DenseGrid(CellGrid cells);

  std::int32_t maxX() const { return cells_.width - 1; }
  std::int32_t maxY() const { return cells_.height - 1; }
  std::size_t width() const { return static_cast<std::size_t>(cells_.width); }
  std::size_t height() const { return static_cast<std::size_t>(cells_.height); }
  std::size_t cellCount() const { return cells_.values.size(); }
  // The rectangle's cells with how they read, placed as a points file's
  // rectangle (pixelGeoReference).
  const CellGrid& cells() const { return cells_; }

  bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x <= maxX() && p.y <= maxY(); }
  // Row-major: cells of one y are contiguous. Only for points inside().
  std::size_t indexOf(Point p) const {
    assert(inside(p));
    return static_cast<std::size_t>(p.y) * width() + static_cast<std::size_t>(p.x);
  }
  Point pointAt(std::size_t index) const {
    assert(index < cellCount());
    return Point{static_cast<std::int32_t>(index % width()), static_cast<std::int32_t>(index / width())};
  }
  // Cell value by index: a flow angle, or kBlockedCell.
  std::span<const std::int32_t> values() const { return cells_.values; }

  // Whether the values are folded flows, whose steps are classified by
  // their true angle (any convention but plain; see flow_angles.hpp).
  bool foldedAngles() const { return cells_.angles != AngleConvention::kPlain; }
  // Each cell's friction by index; empty when the run has none.
  std::span<const double> friction() const { return cells_.friction; }
  // Each cell's elevation by index, and how it prices steps; empty when the
  // run has none.
  std::span<const double> elevation() const { return cells_.elevation; }
  const SlopeRule& slope() const { return cells_.slope; }
  // Whether a diagonal step may pass between two cells not both open.
  bool cornerCutting() const { return cells_.cornerCutting; }
  // Whether a step's price is that of its move and its flow alone: no
  // friction, corners cut, plain angles (the grid as the standard reading leaves it).
  bool plainSteps() const { return friction().empty() && elevation().empty() && cornerCutting() && !foldedAngles(); }

  // Every position whose final value is not blocked, in the order in which the
  // points file first lists it. Listed positions outside the rectangle are
  // included; they can be left but never entered.
  const std::vector<Point>& openPoints() const { return openPoints_; }
  // The flow angle of each open point, parallel to openPoints().
  const std::vector<std::int32_t>& openAngles() const { return openAngles_; }

  // The index of `p` among openPoints(). Throws InputError, naming `p` and
  // `fileName`, when `p` is blocked or not listed.
  std::size_t requireOpen(Point p, const std::string& fileName) const;

 private:
  CellGrid cells_;
  std::vector<Point> openPoints_;
  std::vector<std::int32_t> openAngles_;
};

}  // namespace quorvane
