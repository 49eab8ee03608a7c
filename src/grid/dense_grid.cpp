// Building the dense rectangle and the file-ordered open points.
#include "grid/dense_grid.hpp"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <utility>

#include "grid/cell.hpp"
#include "grid/open_points.hpp"
#include "system/error_types.hpp"

namespace quorvane {
// Turns a points file or a ready cell grid into a rectangle of cells plus two parallel vectors,
// the open points and their angles. For a points file, a first pass settles each position's final
// value and first row, and a second emits the open points in file order. A cell grid is scanned
// once by index instead. The look-up is a linear scan of the open points that throws InputError
// when nothing matches.
std::size_t DenseGrid::requireOpen(Point p, const std::string& fileName) const {
  const auto found = std::find(openPoints_.begin(), openPoints_.end(), p);
  if (found != openPoints_.end()) return static_cast<std::size_t>(found - openPoints_.begin());
  throw InputError(notOpenPointText(p, cells_.values, width(), fileName));
}

// Cells start blocked, so a position no row lists stays rock. The cell count is multiplied as
// std::size_t because 50000 x 50000 is already past the signed 32-bit range.
DenseGrid::DenseGrid(const PointsFile& points)
    : cells_{
          points.maxX + 1,
          points.maxY + 1,
          std::vector<std::int32_t>(
              (static_cast<std::size_t>(points.maxX) + 1) * (static_cast<std::size_t>(points.maxY) + 1), kBlockedCell),
          points.angles,
          points.friction,
          points.cornerCutting,
          placedGeoReference(points.maxX + 1, points.maxY + 1, points.placement),
          points.contentHash} {
  cells_.placement = points.placement;
  cells_.elevation = points.elevation;
  cells_.slope = points.slope;
  std::vector<std::int32_t>& values = cells_.values;
  assert(cells_.friction.empty() || cells_.friction.size() == values.size());
  // First pass: final values (later rows win) and each position's first row.
  constexpr std::uint32_t kNotListed = UINT32_MAX;
  std::vector<std::uint32_t> firstRow(values.size(), kNotListed);
  std::unordered_map<Point, std::pair<std::uint32_t, std::int32_t>, PointMixHash> outside;
  for (std::uint32_t r = 0; r < points.rows.size(); ++r) {
    const PointRow& row = points.rows[r];
    if (inside(row.position)) {
      const std::size_t index = indexOf(row.position);
      values[index] = row.value;
      if (firstRow[index] == kNotListed) firstRow[index] = r;
    } else {
      // On a repeated position try_emplace changes nothing, so the first row number survives and
      // only the value is overwritten.
      auto [it, fresh] = outside.try_emplace(row.position, r, row.value);
      if (!fresh) it->second.second = row.value;
    }
  }
  // Second pass in file order: a row that is its position's first names an
  // open point if the position's final value is not blocked.
  for (std::uint32_t r = 0; r < points.rows.size(); ++r) {
    const Point p = points.rows[r].position;
    std::int32_t value = kBlockedCell;
    if (inside(p)) {
      const std::size_t index = indexOf(p);
      // Rows (2,0)=45, (1,0)=90, (2,0)=180 yield (2,0) with 180, then (1,0) with 90: the third row
      // is skipped here.
      if (firstRow[index] != r) continue;
      value = values[index];
    } else {
      // The first pass entered every outside row, so find cannot miss.
      const auto& [first, lastValue] = outside.find(p)->second;
      if (first != r) continue;
      value = lastValue;
    }
    if (value == kBlockedCell) continue;
    openPoints_.push_back(p);
    openAngles_.push_back(value);
  }
}

DenseGrid::DenseGrid(CellGrid cells) : cells_(std::move(cells)) {
  const std::span<const std::int32_t> values = cells_.values;
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (values[index] == kBlockedCell) continue;
    openPoints_.push_back(pointAt(index));
    openAngles_.push_back(values[index]);
  }
}

}  // namespace quorvane
