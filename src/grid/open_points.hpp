// Whether a point a user named is one the searches can use, and the one
// wording of why not: an open cell inside the rectangle (openCellIndex), an
// open point of a points file (OpenPointIndex, which may lie outside it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"

namespace quorvane {

// The index of `p` among `values` (the rectangle's cells, row-major from the
// bottom row, `width` to a row) when it is an open cell inside the
// rectangle; nullopt for a cell outside it or of rock.
std::optional<std::size_t> openCellIndex(std::span<const std::int32_t> values, std::size_t width, Point p);

// Why `p`, no open point of the grid read from `fileName` (its cells
// `values`, `width` to a row), is refused: "(3,4) is a blocked cell of
// "mine.csv"" inside the rectangle, "(3,4) is not a point of "mine.csv"" outside it.
std::string notOpenPointText(Point p, std::span<const std::int32_t> values, std::size_t width,
                             const std::string& fileName);

// The open points of a grid by position, for the many look-ups of a list of
// sources or targets (DenseGrid::requireOpen scans them, for one or two).
class OpenPointIndex {
 public:
  explicit OpenPointIndex(const DenseGrid& grid);
  // The index of `p` among the openPoints() of `grid`, the one this index
  // was built from (passed again, so that the index may move with it).
  // Throws InputError worded by notOpenPointText when it is none.
  std::size_t require(Point p, const DenseGrid& grid, const std::string& fileName) const;

 private:
  std::unordered_map<Point, std::size_t, PointMixHash> indexOf_;
};

}  // namespace quorvane
