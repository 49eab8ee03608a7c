// Row text: point columns, the distance column and whole blocks.
#include "results/row_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "search/euclidean_distance.hpp"

namespace quorvane {

char* formatPointColumns(char* out, Point p) {
  // The end pointer is taken without looking at the error code, since 11 characters hold even the
  // longest 32-bit value, -2147483648.
  out = std::to_chars(out, out + 11, p.x).ptr;
  *out++ = ',';
  out = std::to_chars(out, out + 11, p.y).ptr;
  *out++ = ',';
  return out;
}

char* formatMapColumns(char* out, MapXY position) {
  out = std::to_chars(out, out + 24, position.x).ptr;
  *out++ = ',';
  out = std::to_chars(out, out + 24, position.y).ptr;
  *out++ = ',';
  return out;
}

PointColumns::PointColumns(const std::vector<Point>& points) {
  offsets_.reserve(points.size() + 1);
  char columns[24];
  for (const Point p : points) append(columns, formatPointColumns(columns, p));
  // A closing offset after the last point, so that of(i) can read offsets_[i + 1] for the last i
  // too.
  offsets_.push_back(text_.size());
}

PointColumns::PointColumns(std::span<const MapXY> positions) {
  offsets_.reserve(positions.size() + 1);
  char columns[kMaxMapColumnsLength];
  for (const MapXY position : positions) append(columns, formatMapColumns(columns, position));
  offsets_.push_back(text_.size());
}

void PointColumns::append(const char* begin, const char* end) {
  // Must come before the text grows: the size at this moment is where the new entry begins.
  offsets_.push_back(text_.size());
  text_.append(begin, end);
  widest_ = std::max(widest_, static_cast<std::size_t>(end - begin));
}

DistanceColumn::DistanceColumn(const DenseGrid& grid, Precision precision, double unit)
    : grid_(grid), precision_(precision), unit_(unit) {
  const std::size_t n = grid.openPoints().size();
  // The table pays only when pairs outnumber cells more than four to one: a grid of 1,000,000
  // cells needs over 2,000 open points.
  const bool worthIt = grid.cellCount() <= kMaxCachedOffsets && n * n > 4 * grid.cellCount() &&
                       precision.digits != kShortestDigits && precision.digits <= 9;
  if (!worthIt) return;
  texts_.resize(grid.cellCount());
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    Text& t = texts_[i];
    // Cell i stands for the offset (|dx|, |dy|) from the origin, the same index write() looks up.
    const double d = straightLineDistance(Point{0, 0}, grid.pointAt(i)) * unit_;
    t.length = static_cast<std::uint8_t>(formatDouble(t.chars, d, precision) - t.chars);
  }
}

char* DistanceColumn::write(char* out, Point a, Point b) const {
  if (!texts_.empty() && grid_.inside(a) && grid_.inside(b)) {
    // Two points inside differ by less than the width and height, so the offset is itself a cell:
    // (3,7) and (5,4) share the text of (2,3).
    const Text& t = texts_[grid_.indexOf(Point{std::abs(a.x - b.x), std::abs(a.y - b.y)})];
    // Copies all 32 bytes whatever the length, so `out` needs that much room; the next column
    // overwrites the excess.
    std::memcpy(out, t.chars, sizeof t.chars);
    return out + t.length;
  }
  return formatDouble(out, straightLineDistance(a, b) * unit_, precision_);
}

}  // namespace quorvane
