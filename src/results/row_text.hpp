// The text of results rows: "x1,y1,x2,y2,cost,distance\n". Every row the
// program writes, from a whole run's blocks to a list of PairResults, is
// made by formatRow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "results/number_format.hpp"

namespace quorvane {

// Longest text one row can take: four 32-bit integers, two doubles, commas.
inline constexpr std::size_t kMaxRowLength = 4 * 11 + 2 * 32 + 6;

// Writes "x,y," for `p` at `out` (room for 24 bytes); returns the end.
char* formatPointColumns(char* out, Point p);

// Writes one row at `out` (room for kMaxRowLength bytes): the start's and
// the goal's point columns as formatPointColumns gives them, the cost, and
// the distance text that writeDistance(out) writes and returns the end of.
template <typename WriteDistance>
char* formatRow(char* out, std::string_view startColumns, std::string_view goalColumns, double cost,
                Precision precision, WriteDistance writeDistance) {
  std::memcpy(out, startColumns.data(), startColumns.size());
  out += startColumns.size();
  std::memcpy(out, goalColumns.data(), goalColumns.size());
  out += goalColumns.size();
  out = formatDouble(out, cost, precision);
  *out++ = ',';
  out = writeDistance(out);
  *out++ = '\n';
  return out;
}

// "x,y," for every open point, formatted once per run: the point columns of
// every block.
class PointColumns {
 public:
  explicit PointColumns(const std::vector<Point>& points);
  std::string_view of(std::size_t i) const {
    return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
  }

 private:
  std::string text_;
  std::vector<std::size_t> offsets_;
};

// The distance column. A distance depends only on |dx| and |dy|, so when
// rows far outnumber the cells of the rectangle, the text for every offset
// inside it is formatted once and copied from then on.
class DistanceColumn {
 public:
  DistanceColumn(const DenseGrid& grid, Precision precision);
  // Writes the distance between `a` and `b` at `out`; returns the end.
  char* write(char* out, Point a, Point b) const;
  bool cached() const { return !texts_.empty(); }

 private:
  static constexpr std::size_t kMaxCachedOffsets = std::size_t{1} << 20;
  struct Text {
    char chars[32];  // formatDouble's room; 9 digits take at most 14 of it
    std::uint8_t length;
  };

  const DenseGrid& grid_;
  Precision precision_;
  std::vector<Text> texts_;
};

}  // namespace quorvane
