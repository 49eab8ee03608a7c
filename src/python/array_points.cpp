// Rows of open cells from an array of flow angles.
#include "python/array_points.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "grid/cell.hpp"
#include "system/error_types.hpp"

namespace quorvane::python {

// Walks the array once from y = 0 upward and appends a row for each cell that stays open, so rock
// shows only as a cell missing from the rows. The size checks come first, then each cell meets the
// rock tests. After them the plain convention truncates the angle to an integer, while the others
// fold it through foldedFlowOf; both drop a result equal to kBlockedCell.
PointsFile pointsFromArray(std::span<const double> angles, std::span<const bool> blocked, std::size_t height,
                           std::size_t width, AngleConvention convention, std::optional<double> noData) {
  if (height == 0 || width == 0) throw InputError("the array of flow angles is empty");
  const std::uint64_t cells = std::uint64_t{height} * width;
  if (cells > kMaxGridCells) {
    throw InputError("the array of flow angles has " + std::to_string(height) + " x " + std::to_string(width) +
                     " cells, more than the " + std::to_string(kMaxGridCells) + " this tool can hold");
  }
  PointsFile points;
  // Zero sizes were refused above; on an unsigned 0 this subtraction would wrap.
  points.maxX = static_cast<std::int32_t>(width - 1);
  points.maxY = static_cast<std::int32_t>(height - 1);
  points.angles = convention;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t index = y * width + x;
      const double angle = angles[index];
      // An absent noData equals no angle. This test precedes the range check, so a named NoData
      // value beyond 32 bits is skipped, not refused.
      if (std::isnan(angle) || (!blocked.empty() && blocked[index]) || angle == noData) continue;
      if (convention != AngleConvention::kPlain) {
        if (hasNoDirection(angle, convention)) {
          throw InputError("the flow at [y=" + std::to_string(y) + ", x=" + std::to_string(x) +
                           "]: " + std::string(kNoDirectionReason));
        }
        if (isStrayD8Value(angle, convention)) ++points.strayD8Values;
        const std::int32_t flow = foldedFlowOf(angle, convention);
        if (flow == kBlockedCell) continue;
        points.rows.push_back(PointRow{Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, flow});
        continue;
      }
      const double whole = std::trunc(angle);
      // Tested after truncation, so 2147483647.5 still passes as 2147483647; infinity fails.
      if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
        throw InputError("the flow angle at [y=" + std::to_string(y) + ", x=" + std::to_string(x) + "] (" +
                         std::to_string(angle) + ") is outside the 32-bit integer range");
      }
      const auto value = static_cast<std::int32_t>(whole);
      if (value == kBlockedCell) continue;
      points.rows.push_back(PointRow{Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, value});
    }
  }
  return points;
}

}  // namespace quorvane::python
