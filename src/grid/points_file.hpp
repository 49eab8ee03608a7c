// Reading the points file: rows of x,y,t after a header line, checked and parsed in one pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "grid/text_limits.hpp"

namespace quorvane {

// How an elevation prices its steps: each step's price times the factor of
// its grade, (z entered - z left) / its horizontal length.
struct SlopeRule {
  // The horizontal length of an axis step, in the elevation's units (a
  // diagonal's is this times sqrt(2)).
  double stepLength = 1.0;
  // Rows (grade, factor) by rising grade, linear between them and clamped at
  // the ends; empty for Tobler's factor, exp(3.5 |g + 0.05|) / exp(3.5 * 0.05).
  std::vector<std::pair<double, double>> table{};
};

// One data row of the points file: a position and its cell value (a flow angle
// in degrees, or kBlockedCell).
struct PointRow {
  Point position;
  std::int32_t value = 0;

  friend bool operator==(const PointRow&, const PointRow&) = default;
};

// Everything the points file says, in file order, before any grid is built.
struct PointsFile {
  std::vector<PointRow> rows;
  // Largest x and y listed, never below 0: the rectangle (0,0)..(maxX,maxY).
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  // FNV-1a hash of the file's bytes: ties saved run state to this content.
  // A run that reads the grid otherwise (an angle convention, a friction, no
  // corner cutting) mixes those into it.
  std::uint64_t contentHash = 0;

  // How the rows were read, and what the searches over them must know.
  // Under any convention but plain the values are folded flows
  // (foldedFlowOf), which steps are classified against by their true angle.
  AngleConvention angles = AngleConvention::kPlain;
  // Under d8, how many rows (or cells) held a number that is no d8 code
  // (isStrayD8Value), read as rock: a run notes them.
  std::size_t strayD8Values = 0;
  // Each cell's friction, row-major over the rectangle (index y * (maxX + 1)
  // + x); empty when the run has none, as if every cell had friction 1. A
  // step costs its price times the mean friction of the two cells.
  std::vector<double> friction{};
  // Each cell's elevation, row-major as `friction`, NaN on rock; empty when
  // the run has none. With one, steps are priced by `slope` too.
  std::vector<double> elevation{};
  SlopeRule slope{};
  // Whether a diagonal step may pass between two cells that are not both
  // open (outside the rectangle counts as not open).
  bool cornerCutting = true;
  // Where the rows lie on the map: the standard placement when x and y are
  // cell indices; otherwise x and y were map positions on this lattice,
  // and `rows` hold their cells' indices.
  CellPlacement placement{};
};

// The largest rectangle a run accepts, in cells. A mistyped coordinate
// (1000000 for 100) would otherwise ask for 10^12 cells and exhaust memory.
inline constexpr std::uint64_t kMaxGridCells = std::uint64_t{1} << 28;

// Parses the text of a points file. The first line is a header and is skipped
// unread; blank lines are skipped anywhere. Each other line must start with
// three base-10 integer fields: leading blanks and a sign are accepted, text
// after the digits and fields beyond the third are ignored ("45.0" reads as 45).
// `fileName` only names the file in error messages. Under any convention but
// plain, t is read as a decimal number (fractions kept, "nan" for rock) and
// stored as its folded flow.
// Throws InputError naming the file, the line and its text for a malformed row,
// and for a value with no direction (hasNoDirection).
// Under a placement other than the standard one, x and y are read as real
// numbers, map positions on its lattice (latticeCell), and each row holds
// its cell's indices; a row off the lattice is refused naming its line.
PointsFile parsePointsText(std::string_view text, const std::string& fileName,
                           AngleConvention angles = AngleConvention::kPlain, const CellPlacement& placement = {});

// Whether the first bytes of a file (`head`, all of it when `whole`) show a
// points file for certain: text with no NUL byte, and a first data row
// (after the header and any blank lines, ended within `head` unless `whole`)
// of three comma-separated whole numbers and nothing else but blanks.
// Rasters are binary or open with a header of their own, so a file that
// passes is read as points without asking the raster library; one that
// fails may still be a points file, which the full read decides.
bool startsLikePointsText(std::string_view head, bool whole);

// How many bytes of a file startsLikePointsText needs to see.
inline constexpr std::size_t kPointsProbeBytes = 4096;

// The longest line a points file may have, and the most bytes it may hold
// (a row per cell of the largest rectangle, with room to spare): a device
// or a stray binary named as the points file is refused, not read without end.
inline constexpr std::size_t kMaxPointsLineBytes = kMaxTextLineBytes;
inline constexpr std::uint64_t kMaxPointsFileBytes = kMaxGridCells * 64;

// A list of points on a grid of N cells may hold max(N, kLeastListRowsLimit)
// rows and kListBytesPerRow bytes for each (but never more bytes than a
// points file): a list names each cell at most about once, and a small
// grid's list is still allowed room for repeats and long rows of labels.
inline constexpr std::uint64_t kLeastListRowsLimit = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kListBytesPerRow = 4096;

// The limits of a points file: kMaxGridCells rows and kMaxPointsFileBytes.
TextLimits pointsFileLimits();
// The limits of a list of points on a grid of `gridCells` cells, as above.
TextLimits pointListLimits(std::uint64_t gridCells);

// Reads and parses the file at `path` (used exactly as given), and refuses a
// rectangle larger than kMaxGridCells. Throws InputError when the file cannot
// be read, passes one of pointsFileLimits() (a line or the file too long, a
// NUL byte, too many rows), a row is malformed or the rectangle is too
// large. With `stop`, the open (which waits for a FIFO's writer) and the
// reading end with Interrupted once it is set.
PointsFile readPointsFile(const std::string& path, const std::atomic<bool>* stop = nullptr,
                          AngleConvention angles = AngleConvention::kPlain, const CellPlacement& placement = {});

// A point named by a list of points (sources or targets), with the line that
// names it, for messages.
struct ListedPoint {
  Point position;
  std::size_t line = 0;

  friend bool operator==(const ListedPoint&, const ListedPoint&) = default;
};

// Parses a list of points: a header line, then x,y per line (read as in a
// points file). A row whose third field reads as kBlockedCell, as a blocked
// row of a points file does, is left out, and any other third field (a flow
// angle, a name) is ignored: a points file is also a list of its open points.
// Throws InputError for a bad row.
std::vector<ListedPoint> parsePointListText(std::string_view text, const std::string& fileName);
// The text of the list at `path`, read as a points file is (a pipe or a FIFO
// too, and with `stop` ended by Interrupted as readPointsFile is) but held
// to pointListLimits(gridCells), for a caller that looks at it before
// choosing how to parse it. Throws InputError when it cannot be read or
// passes a limit.
std::string readPointListText(const std::string& path, const std::atomic<bool>* stop = nullptr,
                              std::uint64_t gridCells = kMaxGridCells);

}  // namespace quorvane
