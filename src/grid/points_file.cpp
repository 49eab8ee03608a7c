// Points file parsing: rows of the points file and of a list of points read
// through the one field scanner (csv_fields.hpp).
#include "grid/points_file.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "grid/cell.hpp"
#include "grid/csv_fields.hpp"

namespace quorvane {
namespace {

constexpr std::string_view kThreeFields = "three fields x,y,t";

// The text of a placement as its options give it, for messages.
std::string placementText(const CellPlacement& placement) {
  return "--cell-size " + shortestText(placement.cellSize) + " --origin " + shortestText(placement.originX) + "," +
         shortestText(placement.originY);
}

// The row's x and y: whole numbers as cell indices, or under a placement
// real numbers, the map position of a cell on its lattice.
Point rowPosition(CsvLine& fields, const CellPlacement& placement) {
  if (placement.standard()) {
    const std::int32_t x = fields.nextWholeNumber("x");
    return Point{x, fields.nextWholeNumber("y")};
  }
  double position[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const char* name = k == 0 ? "x" : "y";
    const FieldStatus status = realNumberField(fields.next(), position[k]);
    if (status != FieldStatus::kOk) fields.fail(realNumberProblem(name, status));
    if (!std::isfinite(position[k])) fields.fail(std::string(name) + " is not a finite number");
  }
  const std::optional<Point> cell = latticeCell(placement, position[0], position[1]);
  if (!cell) {
    fields.fail(mapPointText(MapXY{position[0], position[1]}) + " lies off the lattice of " + placementText(placement));
  }
  return *cell;
}

PointRow parseRow(std::string_view line, const std::string& fileName, std::size_t lineNumber,
                  const CellPlacement& placement) {
  CsvLine fields(line, fileName, lineNumber, kThreeFields);
  const Point position = rowPosition(fields, placement);
  return PointRow{position, fields.nextWholeNumber("t")};
}

// Whether `field` is a whole number with nothing else but blanks around it.
bool isPlainNumber(std::string_view field) {
  field = trimmedField(field);
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
  return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A data line read with t as a real number, stored as its folded flow;
// `stray` counts the d8 values that are no code.
PointRow parseRealRow(std::string_view line, const std::string& fileName, std::size_t lineNumber,
                      AngleConvention angles, const CellPlacement& placement, std::size_t& stray) {
  CsvLine fields(line, fileName, lineNumber, kThreeFields);
  const Point position = rowPosition(fields, placement);
  double value = 0;
  const FieldStatus status = realNumberField(fields.next(), value);
  if (status != FieldStatus::kOk) {
    fields.fail(realNumberProblem("t", status) + " (--angles " + std::string(angleConventionName(angles)) + ")");
  }
  if (hasNoDirection(value, angles)) fields.fail(std::string(kNoDirectionReason));
  if (isStrayD8Value(value, angles)) ++stray;
  return PointRow{position, foldedFlowOf(value, angles)};
}

}  // namespace

bool startsLikePointsText(std::string_view head, bool whole) {
  if (head.find('\0') != std::string_view::npos) return false;
  std::size_t pos = head.find('\n');
  while (pos != std::string_view::npos) {
    const std::size_t start = pos + 1;
    pos = head.find('\n', start);
    if (pos == std::string_view::npos && !whole) return false;  // the row goes on past the head
    const std::string_view line = head.substr(start, pos == std::string_view::npos ? pos : pos - start);
    if (isBlankLine(line)) continue;
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos || line.find(',', second + 1) != std::string_view::npos) return false;
    return isPlainNumber(line.substr(0, first)) && isPlainNumber(line.substr(first + 1, second - first - 1)) &&
           isPlainNumber(line.substr(second + 1));
  }
  return false;
}

namespace {

// Whether a row of a list has a third field that reads as the blocked value,
// as a points file's t does: a points file named as a list then lists its
// open points only. Any other third field, a name say, is not looked at.
bool marksBlocked(CsvLine& fields) {
  std::string_view third;
  std::int32_t value = 0;
  return fields.tryNext(third) && wholeNumberField(third, value) == FieldStatus::kOk && value == kBlockedCell;
}

}  // namespace

PointsFile parsePointsText(std::string_view text, const std::string& fileName, AngleConvention angles,
                           const CellPlacement& placement) {
  PointsFile result;
  result.angles = angles;
  result.placement = placement;
  result.rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    const PointRow row = angles == AngleConvention::kPlain
                             ? parseRow(line, fileName, lineNumber, placement)
                             : parseRealRow(line, fileName, lineNumber, angles, placement, result.strayD8Values);
    result.maxX = std::max(result.maxX, row.position.x);
    result.maxY = std::max(result.maxY, row.position.y);
    result.rows.push_back(row);
  });
  return result;
}

std::vector<ListedPoint> parsePointListText(std::string_view text, const std::string& fileName) {
  std::vector<ListedPoint> points;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    CsvLine fields(line, fileName, lineNumber, "two fields x,y");
    const std::int32_t x = fields.nextWholeNumber("x");
    const std::int32_t y = fields.nextWholeNumber("y");
    if (!marksBlocked(fields)) points.push_back(ListedPoint{Point{x, y}, lineNumber});
  });
  return points;
}

}  // namespace quorvane
