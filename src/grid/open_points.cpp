// The tests of open cells and open points, and their one wording.
#include "grid/open_points.hpp"

#include "grid/cell.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Decides whether a point is open and words the refusal when it is not. A cell can be tested
// directly against the row-major values, or a point looked up in a hash map built once from a
// grid's open points, which also covers those outside the rectangle.
std::optional<std::size_t> openCellIndex(std::span<const std::int32_t> values, std::size_t width, Point p) {
  // Zero width gives zero height instead of a division by zero, so every point is then outside.
  const std::size_t height = width == 0 ? 0 : values.size() / width;
  if (p.x < 0 || p.y < 0 || static_cast<std::size_t>(p.x) >= width || static_cast<std::size_t>(p.y) >= height) {
    return std::nullopt;
  }
  // With width 5, (3,2) gives 2 * 5 + 3 = 13.
  const std::size_t index = static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x);
  if (values[index] == kBlockedCell) return std::nullopt;
  return index;
}

std::string notOpenPointText(Point p, std::span<const std::int32_t> values, std::size_t width,
                             const std::string& fileName) {
  const std::size_t height = width == 0 ? 0 : values.size() / width;
  const bool inside =
      p.x >= 0 && p.y >= 0 && static_cast<std::size_t>(p.x) < width && static_cast<std::size_t>(p.y) < height;
  return pointText(p) + (inside ? " is a blocked cell of " : " is not a point of ") + quotedName(fileName);
}

OpenPointIndex::OpenPointIndex(const DenseGrid& grid) {
  const auto& open = grid.openPoints();
  indexOf_.reserve(open.size());
  // The stored i is also the point's place in openAngles().
  for (std::size_t i = 0; i < open.size(); ++i) indexOf_.try_emplace(open[i], i);
}

std::size_t OpenPointIndex::require(Point p, const DenseGrid& grid, const std::string& fileName) const {
  const auto found = indexOf_.find(p);
  if (found == indexOf_.end()) throw InputError(notOpenPointText(p, grid.values(), grid.width(), fileName));
  return found->second;
}

}  // namespace quorvane
