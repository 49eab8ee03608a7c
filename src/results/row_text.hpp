// The text of results rows: "x1,y1,x2,y2,cost,distance\n". Every row the
// program writes, from a whole run's blocks to a list of PairResults, is
// made by formatRow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "results/number_format.hpp"

namespace quorvane {

// Longest text one row with cell columns can take: four 32-bit integers,
// two doubles, commas.
inline constexpr std::size_t kMaxRowLength = 4 * 11 + 2 * 32 + 6;

// Writes "x,y," for `p` at `out` (room for 24 bytes); returns the end.
char* formatPointColumns(char* out, Point p);

// Room for the point columns of a map position: two doubles in their
// shortest round-trip text (at most 24 characters each) and two commas.
inline constexpr std::size_t kMaxMapColumnsLength = 2 * 24 + 2;

// Writes "x,y," for a map position at `out` (room for kMaxMapColumnsLength
// bytes), each number in the shortest text that reads back as the same
// double; returns the end.
char* formatMapColumns(char* out, MapXY position);

// Writes one row at `out` (room for both columns' text and 2 * 32 + 2 bytes
// more; kMaxRowLength with cell columns): the source's and
// the target's point columns as formatPointColumns gives them, the cost, and
// the distance text that writeDistance(out) writes and returns the end of.
template <typename WriteDistance>
char* formatRow(char* out, std::string_view sourceColumns, std::string_view targetColumns, double cost,
                Precision precision, WriteDistance writeDistance) {
  std::memcpy(out, sourceColumns.data(), sourceColumns.size());
  out += sourceColumns.size();
  std::memcpy(out, targetColumns.data(), targetColumns.size());
  out += targetColumns.size();
  out = formatDouble(out, cost, precision);
  *out++ = ',';
  out = writeDistance(out);
  *out++ = '\n';
  return out;
}

// Writes the row of a source that reaches no target at `out` (room for the
// source's columns and 2 * 32 + 2 bytes more): its point columns, empty
// target columns, the cost -1 of a pair without an answer and an empty
// distance, "x1,y1,,,-1,". Returns the end.
inline char* formatUnreachedRow(char* out, std::string_view sourceColumns, Precision precision) {
  std::memcpy(out, sourceColumns.data(), sourceColumns.size());
  out += sourceColumns.size();
  *out++ = ',';
  *out++ = ',';
  out = formatDouble(out, -1.0, precision);
  *out++ = ',';
  *out++ = '\n';
  return out;
}

// "x,y," for every open point, formatted once per run: the point columns of
// every block, as cell indices or as map positions.
class PointColumns {
 public:
  explicit PointColumns(const std::vector<Point>& points);
  // One per open point, in order: the map positions of their cell centres.
  explicit PointColumns(std::span<const MapXY> positions);

  std::string_view of(std::size_t i) const {
    return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
  }
  // The length of the longest point's text: what a row needs for each point.
  std::size_t widest() const { return widest_; }
  // The room one row needs: two points' columns, then the cost and the
  // distance in formatDouble's room, a comma and the newline.
  std::size_t rowRoom() const { return 2 * widest_ + 2 * 32 + 2; }

 private:
  void append(const char* begin, const char* end);

  std::string text_;
  std::vector<std::size_t> offsets_;
  std::size_t widest_ = 0;
};

// The distance column. A distance depends only on |dx| and |dy|, so when
// rows far outnumber the cells of the rectangle, the text for every offset
// inside it is formatted once and copied from then on.
class DistanceColumn {
 public:
  // Each distance in cells is multiplied by `unit` (the cell size in map
  // units, or 1), once.
  DistanceColumn(const DenseGrid& grid, Precision precision, double unit = 1);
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
  double unit_;
  std::vector<Text> texts_;
};

}  // namespace quorvane
