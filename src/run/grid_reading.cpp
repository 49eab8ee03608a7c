// Applying a run's angle convention, friction and corner rule to its grid.
#include "run/grid_reading.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
#include "grid/csv_fields.hpp"
#include "run/barriers.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// `digits` significant digits: 17 for a value the user wrote, fewer for a bound.
std::string numberText(double value, int digits = 17) {
  // Room enough for 17 digits: a sign, the digits, a point and an exponent such as e-308 come to
  // 24 characters and the closing null.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

// NaN needs its own test because every comparison with it is false. Infinity is not rock, so it
// goes on to the price bounds.
bool isRock(double friction) { return std::isnan(friction) || friction <= 0; }

// The friction of every cell, row-major; `where` names a cell's source for
// messages.
struct FrictionGrid {
  std::vector<double> values;
  std::function<std::string(Point)> where;
  // Cells a row, where a message needs the cell of an index.
  std::size_t width = 1;
};

// Looked at first, so that a missing friction is named as one, not as the
// points file or raster it would be read as.
void requireFriction(const std::string& path, const std::string& kind) {
  if (path.rfind("/vsi", 0) == 0) return;  // GDAL's own paths, which only GDAL finds
  std::error_code error;
  static_cast<void>(std::filesystem::status(path, error));
  if (error) throw InputError("cannot open " + kind + " " + quotedName(path) + ": " + errorText(error.value()));
}

// The same for an elevation when `kind` is "elevation": a cell no CSV row
// names keeps NaN.
FrictionGrid readFriction(std::int32_t width, std::int32_t height, const GeoReference* gridGeo, const std::string& path,
                          const std::atomic<bool>* stop, std::uint64_t& hash, const std::string& kind = "friction") {
  requireFriction(path, kind);
  const GisSupport* gis = gisSupport();
  // GDAL would open a FIFO and wait for it, or read a device without end.
  if (gis != nullptr && !namesSpecialFile(path) && gis->looksLikeRaster(path)) {
    RasterValues raster = gis->readRasterValues(path, stop);
    if (raster.width != width || raster.height != height) {
      throw InputError(kind + " raster " + quotedName(path) + " is " + std::to_string(raster.width) + " x " +
                       std::to_string(raster.height) + " cells, but the grid is " + std::to_string(width) + " x " +
                       std::to_string(height));
    }
    if (gridGeo != nullptr && raster.geo.transform != gridGeo->transform) {
      throw InputError(kind + " raster " + quotedName(path) + " lies elsewhere on the map than the grid: its cells " +
                       "must be the grid's (the same size, origin and cell size)");
    }
    if (gridGeo != nullptr) {
      if (const std::string clash = gis->coordinateSystemClash(raster.geo.projectionWkt, gridGeo->projectionWkt);
          !clash.empty()) {
        throw InputError(kind + " raster " + quotedName(path) + " " + clash + "; warp it onto the grid (gdalwarp)");
      }
    }
    hash = raster.contentHash;
    return FrictionGrid{std::move(raster.values), [path, height](Point p) {
                          return escapedText(path) + ": cell " + pointText(p) + " (raster column " +
                                 std::to_string(p.x) + ", row " + std::to_string(height - 1 - p.y) + ")";
                        }};
  }
  if (gridGeo != nullptr) {
    if (gis == nullptr)
      throw InputError(kind + " " + quotedName(path) + " needs raster support, but " + missingGisSupport());
    throw InputError(kind + " " + quotedName(path) + " is not a raster GDAL can read; the grid is a raster");
  }
  const std::string text =
      readPointListText(path, stop, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
  hash = Fnv1a::ofBytes(text);
  FrictionGrid friction;
  std::vector<std::uint8_t> listed;
  const bool isFriction = kind == "friction";
  friction.values = parseFrictionText(text, path, width - 1, height - 1, &listed, isFriction ? "f" : "z");
  // A cell no row names keeps friction 1.
  for (std::size_t index = 0; isFriction && index < listed.size(); ++index) {
    if (listed[index] == 0) friction.values[index] = 1.0;
  }
  friction.where = [path](Point p) { return escapedText(path) + ": cell " + pointText(p); };
  return friction;
}

}  // namespace

std::vector<double> parseFrictionText(std::string_view text, const std::string& fileName, std::int32_t maxX,
                                      std::int32_t maxY, std::vector<std::uint8_t>* listed,
                                      std::string_view valueName) {
  const std::string expected = "three fields x,y," + std::string(valueName);
  const auto width = static_cast<std::size_t>(maxX) + 1;
  std::vector<double> values(width * (static_cast<std::size_t>(maxY) + 1), std::numeric_limits<double>::quiet_NaN());
  if (listed != nullptr) listed->assign(values.size(), 0);
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    CsvLine fields(line, fileName, lineNumber, expected);
    const std::int32_t x = fields.nextWholeNumber("x");
    const std::int32_t y = fields.nextWholeNumber("y");
    double f = 0;
    const FieldStatus status = realNumberField(fields.next(), f);
    if (status != FieldStatus::kOk) fields.fail(realNumberProblem(valueName, status));
    if (x < 0 || y < 0 || x > maxX || y > maxY) {
      fields.fail(pointText(Point{x, y}) + " lies outside the grid (0,0).." + pointText(Point{maxX, maxY}));
    }
    const std::size_t index = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    values[index] = f;
    if (listed != nullptr) (*listed)[index] = 1;
  });
  return values;
}

std::vector<std::pair<double, double>> parseSlopeFactorsText(std::string_view text, const std::string& fileName) {
  std::vector<std::pair<double, double>> table;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    CsvLine fields(line, fileName, lineNumber, "two fields grade,factor");
    double grade = 0;
    double factor = 0;
    FieldStatus status = realNumberField(fields.next(), grade);
    if (status != FieldStatus::kOk) fields.fail(realNumberProblem("grade", status));
    status = realNumberField(fields.next(), factor);
    if (status != FieldStatus::kOk) fields.fail(realNumberProblem("factor", status));
    // 15 digits: the number as written, for one with no more.
    if (!std::isfinite(grade)) fields.fail("grade " + numberText(grade, 15) + " is not finite");
    if (!StepPrices::acceptsFriction(factor)) {
      fields.fail("factor " + numberText(factor, 15) + " is not positive and finite");
    }
    if (!table.empty() && !(grade > table.back().first)) {
      fields.fail("grade " + numberText(grade, 15) + " is not above the row before's " +
                  numberText(table.back().first, 15));
    }
    table.emplace_back(grade, factor);
  });
  if (table.empty()) throw InputError(quotedName(fileName) + ": no rows grade,factor after the header");
  return table;
}

namespace {

// Throws InputError, `where()` naming the cell, unless the friction `f` of
// an open cell is finite (any positive finite friction is taken: the
// searches fit their queue to the spread of the steps). The name is made
// only for the message: this runs for every open cell.
template <typename Where>
void requireFrictionInBounds(double f, const Where& where) {
  if (!StepPrices::acceptsFriction(f)) {
    throw InputError(where() + ": friction " + numberText(f) +
                     " is not finite; give a positive finite friction (0 or nan for rock)");
  }
}

// Whether the open cell `p` (index `index`) may keep its flow under
// `friction`: false where the friction makes it rock. Throws InputError for
// an infinite one.
bool keepsFlowUnder(const FrictionGrid& friction, Point p, std::size_t index) {
  const double f = friction.values[index];
  if (isRock(f)) return false;
  requireFrictionInBounds(f, [&] { return friction.where(p); });
  return true;
}

// The friction values as a grid keeps them: NaN on rock.
std::vector<double> keptFriction(FrictionGrid friction) {
  for (double& f : friction.values) {
    if (isRock(f)) f = std::numeric_limits<double>::quiet_NaN();
  }
  return std::move(friction.values);
}

// Puts `friction` onto `points`: rock where it says rock, refused where it
// is infinite.
void applyFriction(PointsFile& points, FrictionGrid friction) {
  const auto width = static_cast<std::size_t>(points.maxX) + 1;
  for (PointRow& row : points.rows) {
    if (row.value == kBlockedCell) continue;
    const Point p = row.position;
    if (p.x < 0 || p.y < 0) {
      throw InputError("with a friction every point must lie in the rectangle, but " + pointText(p) +
                       " lies outside it");
    }
    const std::size_t index = static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x);
    if (!keepsFlowUnder(friction, p, index)) row.value = kBlockedCell;
  }
  points.friction = keptFriction(std::move(friction));
}

// The same onto a grid's cells, in index order: the order of a raster read
// as a points file's rows, so that the cell named is the same.
void applyFriction(CellGrid& cells, FrictionGrid friction) {
  const auto width = static_cast<std::size_t>(cells.width);
  for (std::size_t index = 0; index < cells.values.size(); ++index) {
    if (cells.values[index] == kBlockedCell) continue;
    const Point p{static_cast<std::int32_t>(index % width), static_cast<std::int32_t>(index / width)};
    if (!keepsFlowUnder(friction, p, index)) cells.values[index] = kBlockedCell;
  }
  cells.friction = keptFriction(std::move(friction));
}

// An elevation as a grid keeps it: NaN on rock. Throws InputError for an
// infinite one on an open cell (`open(index)`).
template <typename IsOpen>
std::vector<double> keptElevation(FrictionGrid elevation, const IsOpen& open) {
  for (std::size_t index = 0; index < elevation.values.size(); ++index) {
    double& z = elevation.values[index];
    if (!open(index)) {
      z = std::numeric_limits<double>::quiet_NaN();
    } else if (std::isinf(z)) {
      throw InputError(elevation.where(Point{static_cast<std::int32_t>(index % elevation.width),
                                             static_cast<std::int32_t>(index / elevation.width)}) +
                       ": elevation " + numberText(z) + " is not finite; give a finite elevation (nan for rock)");
    }
  }
  return std::move(elevation.values);
}

// Puts `elevation` onto `points`: rock where it has none, and on a point
// outside the rectangle.
void applyElevation(PointsFile& points, FrictionGrid elevation) {
  const auto width = static_cast<std::size_t>(points.maxX) + 1;
  elevation.width = width;
  std::vector<std::uint8_t> open(elevation.values.size(), 0);
  for (PointRow& row : points.rows) {
    if (row.value == kBlockedCell) continue;
    const Point p = row.position;
    if (p.x < 0 || p.y < 0) {
      row.value = kBlockedCell;
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x);
    if (std::isnan(elevation.values[index])) {
      row.value = kBlockedCell;
    } else {
      open[index] = 1;
    }
  }
  points.elevation = keptElevation(std::move(elevation), [&](std::size_t index) { return open[index] != 0; });
}

// The same onto a grid's cells.
void applyElevation(CellGrid& cells, FrictionGrid elevation) {
  elevation.width = static_cast<std::size_t>(cells.width);
  for (std::size_t index = 0; index < cells.values.size(); ++index) {
    if (std::isnan(elevation.values[index])) cells.values[index] = kBlockedCell;
  }
  cells.elevation =
      keptElevation(std::move(elevation), [&](std::size_t index) { return cells.values[index] != kBlockedCell; });
}

// Mixes into `hash` what a barrier does to the cells: each cell it names
// and its factor, rock as one mark.
void addBarrierEffect(Fnv1a& hash, const std::vector<double>& factor) {
  for (std::size_t index = 0; index < factor.size(); ++index) {
    const double f = factor[index];
    if (f == 1.0) continue;
    hash.addBytesOf(index);
    hash.addBytesOf(std::isnan(f) ? ~std::uint64_t{0} : std::bit_cast<std::uint64_t>(f));
  }
}

// Whether `factor` multiplies some cell's friction (rather than making it rock).
bool multipliesFriction(const std::vector<double>& factor) {
  return std::any_of(factor.begin(), factor.end(), [](double f) { return f != 1.0 && !std::isnan(f); });
}

// `friction` with each cell's factor put on: NaN where it is rock.
void multiplyFriction(std::vector<double>& friction, const std::vector<double>& factor) {
  for (std::size_t index = 0; index < factor.size(); ++index) {
    if (factor[index] != 1.0) friction[index] *= factor[index];  // NaN stays NaN
  }
}

std::string barrierCellText(const std::string& path, Point p) {
  return "barriers " + quotedName(path) + ": cell " + pointText(p);
}

// Puts one barrier's `factor` onto `points`, placed at `placement`.
void applyBarrier(PointsFile& points, const std::vector<double>& factor, const std::string& path) {
  const auto width = static_cast<std::size_t>(points.maxX) + 1;
  const auto indexOf = [&](Point p) -> std::optional<std::size_t> {
    if (p.x < 0 || p.y < 0) return std::nullopt;
    return static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x);
  };
  if (points.friction.empty() && multipliesFriction(factor)) {
    points.friction.assign(factor.size(), std::numeric_limits<double>::quiet_NaN());
    for (const PointRow& row : points.rows) {
      if (row.value == kBlockedCell) continue;
      const std::optional<std::size_t> index = indexOf(row.position);
      if (!index) {
        throw InputError("with a friction every point must lie in the rectangle, but " + pointText(row.position) +
                         " lies outside it");
      }
      points.friction[*index] = 1.0;
    }
  }
  if (!points.friction.empty()) multiplyFriction(points.friction, factor);
  for (PointRow& row : points.rows) {
    const std::optional<std::size_t> index = indexOf(row.position);
    if (row.value == kBlockedCell || !index || factor[*index] == 1.0) continue;
    if (std::isnan(factor[*index])) {
      row.value = kBlockedCell;
    } else {
      requireFrictionInBounds(points.friction[*index], [&] { return barrierCellText(path, row.position); });
    }
  }
}

// The same onto a grid's cells.
void applyBarrier(CellGrid& cells, const std::vector<double>& factor, const std::string& path) {
  if (cells.friction.empty() && multipliesFriction(factor)) {
    cells.friction.assign(factor.size(), 1.0);
    for (std::size_t index = 0; index < factor.size(); ++index) {
      if (cells.values[index] == kBlockedCell) cells.friction[index] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  if (!cells.friction.empty()) multiplyFriction(cells.friction, factor);
  const auto width = static_cast<std::size_t>(cells.width);
  for (std::size_t index = 0; index < factor.size(); ++index) {
    if (cells.values[index] == kBlockedCell || factor[index] == 1.0) continue;
    if (std::isnan(factor[index])) {
      cells.values[index] = kBlockedCell;
    } else {
      const Point p{static_cast<std::int32_t>(index % width), static_cast<std::int32_t>(index / width)};
      requireFrictionInBounds(cells.friction[index], [&] { return barrierCellText(path, p); });
    }
  }
}

// Reads each barrier of `paths` onto the grid `placement` places, mixes what
// it does into `hash` and puts it on by `apply`.
template <typename ApplyBarrier>
void readBarriers(Fnv1a& hash, const GeoReference& placement, const std::vector<std::string>& paths,
                  const std::atomic<bool>* stop, const ApplyBarrier& apply) {
  for (const std::string& path : paths) {
    const std::vector<double> factor = readBarrierCells(path, placement, stop);
    addBarrierEffect(hash, factor);
    apply(factor, path);
  }
}

// How an elevation read by `reading` prices steps `stepLength` long: by its
// slope factors' table, or Tobler's factor without one.
SlopeRule slopeRuleOf(const GridReading& reading, double stepLength, const std::atomic<bool>* stop) {
  SlopeRule slope;
  slope.stepLength = stepLength;
  if (!reading.slopeFactorsPath.empty()) {
    slope.table = parseSlopeFactorsText(readPointListText(reading.slopeFactorsPath, stop), reading.slopeFactorsPath);
  }
  return slope;
}

// The content hash of a grid read by `reading` (not the standard way), its
// friction read from `reading.frictionPath` and put on by `applyFriction`,
// then its barriers, read onto the grid `placement` places, by `applyBarrier`.
// With an elevation, `applyElevation` puts it on and `slope` is how it
// prices steps.
template <typename ApplyFriction, typename ApplyBarrier, typename ApplyElevation>
std::uint64_t readOtherwise(std::uint64_t contentHash, const GeoReference& placement, const GeoReference* gridGeo,
                            const GridReading& reading, const std::atomic<bool>* stop,
                            const ApplyFriction& applyFriction, const ApplyBarrier& applyBarrier,
                            const ApplyElevation& applyElevation, SlopeRule& slope) {
  Fnv1a hash;
  hash.add(contentHash);
  hash.add(static_cast<std::uint64_t>(reading.angles));
  hash.add(reading.cornerCutting ? 1 : 0);
  if (!reading.frictionPath.empty()) {
    std::uint64_t frictionHash = 0;
    FrictionGrid friction =
        readFriction(placement.width, placement.height, gridGeo, reading.frictionPath, stop, frictionHash);
    hash.add(frictionHash);
    applyFriction(std::move(friction));
  }
  readBarriers(hash, placement, reading.barrierPaths, stop, applyBarrier);
  if (!reading.slopeFactorsPath.empty() && reading.elevationPath.empty()) {
    throw InputError("slope factors " + quotedName(reading.slopeFactorsPath) +
                     " price the grades of an elevation, but none was given (--elevation)");
  }
  if (!reading.elevationPath.empty()) {
    std::uint64_t elevationHash = 0;
    FrictionGrid elevation = readFriction(placement.width, placement.height, gridGeo, reading.elevationPath, stop,
                                          elevationHash, "elevation");
    hash.add(elevationHash);
    slope = slopeRuleOf(reading, reading.cellSize.value_or(gridGeo != nullptr ? std::fabs(gridGeo->transform[1]) : 1.0),
                        stop);
    hash.addBytesOf(std::bit_cast<std::uint64_t>(slope.stepLength));
    for (const auto& [grade, factor] : slope.table) {
      hash.addBytesOf(std::bit_cast<std::uint64_t>(grade));
      hash.addBytesOf(std::bit_cast<std::uint64_t>(factor));
    }
    applyElevation(std::move(elevation));
  }
  return hash.value();
}

}  // namespace

void applyGridReading(PointsFile& points, const GeoReference* gridGeo, const GridReading& reading,
                      const std::atomic<bool>* stop) {
  points.cornerCutting = reading.cornerCutting;
  if (reading.standard()) return;
  const GeoReference placement =
      gridGeo != nullptr ? *gridGeo : placedGeoReference(points.maxX + 1, points.maxY + 1, points.placement);
  points.contentHash = readOtherwise(
      points.contentHash, placement, gridGeo, reading, stop,
      [&](FrictionGrid friction) { applyFriction(points, std::move(friction)); },
      [&](const std::vector<double>& factor, const std::string& path) { applyBarrier(points, factor, path); },
      [&](FrictionGrid elevation) { applyElevation(points, std::move(elevation)); }, points.slope);
}

std::uint64_t applyBarriers(PointsFile& points, const GeoReference& geo, const std::vector<std::string>& paths,
                            const StepPrices& /*prices*/, const std::atomic<bool>* stop) {
  Fnv1a hash;
  readBarriers(hash, geo, paths, stop,
               [&](const std::vector<double>& factor, const std::string& path) { applyBarrier(points, factor, path); });
  return hash.value();
}

void applyGridReading(CellGrid& cells, const GridReading& reading, const std::atomic<bool>* stop) {
  cells.cornerCutting = reading.cornerCutting;
  if (reading.standard()) return;
  cells.contentHash = readOtherwise(
      cells.contentHash, cells.geo, &cells.geo, reading, stop,
      [&](FrictionGrid friction) { applyFriction(cells, std::move(friction)); },
      [&](const std::vector<double>& factor, const std::string& path) { applyBarrier(cells, factor, path); },
      [&](FrictionGrid elevation) { applyElevation(cells, std::move(elevation)); }, cells.slope);
}

CellFriction takePaddedFriction(CellGrid& cells) {
  CellFriction kept;
  if (cells.friction.empty()) return kept;
  const std::vector<std::int32_t>& values = cells.values;
  bool single = true;
  for (std::size_t cell = 0; cell < values.size() && single; ++cell) {
    if (values[cell] == kBlockedCell) continue;
    const double f = cells.friction[cell];
    single = static_cast<double>(static_cast<float>(f)) == f;
  }
  // Padded as a cell sweep reads it in place (CellRules::frictionPadded).
  const std::size_t pad = static_cast<std::size_t>(cells.width) + 1;
  const auto fill = [&](auto& padded) {
    using Value = typename std::decay_t<decltype(padded)>::value_type;
    padded.assign(values.size() + 2 * pad, static_cast<Value>(kCellSweepPad));
    for (std::size_t cell = 0; cell < values.size(); ++cell) {
      if (values[cell] != kBlockedCell) padded[pad + cell] = static_cast<Value>(cells.friction[cell]);
    }
  };
  single ? fill(kept.single) : fill(kept.values);
  std::vector<double>().swap(cells.friction);
  return kept;
}

void applyFrictionValues(PointsFile& points, std::vector<double> friction, const StepPrices& /*prices*/) {
  applyFriction(points, FrictionGrid{std::move(friction), [](Point p) {
                                       return "the friction at [y=" + std::to_string(p.y) +
                                              ", x=" + std::to_string(p.x) + "]";
                                     }});
}

void applyElevationValues(PointsFile& points, std::vector<double> elevation, const GridReading& reading) {
  points.slope = slopeRuleOf(reading, reading.cellSize.value_or(1.0), nullptr);
  applyElevation(points, FrictionGrid{std::move(elevation), [](Point p) {
                                        return "the elevation at [y=" + std::to_string(p.y) +
                                               ", x=" + std::to_string(p.x) + "]";
                                      }});
}

namespace {

std::optional<std::string> plainAnglesNoteFor(std::size_t count, std::string_view advice) {
  if (count == 0) return std::nullopt;
  return std::to_string(count) + (count == 1 ? " cell holds a flow" : " cells hold flows") +
         " outside -135..180 or not a multiple of 45, which the plain convention compares by plain difference; "
         "for compass bearings, angles in any range or d8 codes, " +
         std::string(advice);
}

}  // namespace

// The first pass collects each position that ever holds an inexact flow; the second replays the
// rows in order, so the last one decides. A cell given 50 and then 90 is not counted, but 90 and
// then 50 is.
std::optional<std::string> plainAnglesNote(const PointsFile& points, std::string_view advice) {
  if (points.angles != AngleConvention::kPlain) return std::nullopt;
  // Read before the memory check: nothing here grows with the rectangle, only
  // with the cells that ever hold such a flow, whose last row decides.
  std::unordered_map<Point, bool, PointMixHash> inexact;
  for (const PointRow& row : points.rows) {
    if (!plainAngleIsExact(row.value)) inexact[row.position] = true;
  }
  // Spares the usual grid, with no such flow, the second pass.
  if (inexact.empty()) return std::nullopt;
  for (const PointRow& row : points.rows) {
    if (const auto found = inexact.find(row.position); found != inexact.end()) {
      found->second = !plainAngleIsExact(row.value);
    }
  }
  std::size_t count = 0;
  for (const auto& [position, last] : inexact) count += last ? 1 : 0;
  return plainAnglesNoteFor(count, advice);
}

std::optional<std::string> strayD8Note(std::size_t strayValues, std::string_view advice) {
  const std::size_t count = strayValues;
  if (count == 0) return std::nullopt;
  return std::to_string(count) + (count == 1 ? " cell holds a value" : " cells hold values") +
         " that d8 does not know (its codes are 1, 2, 4 .. 128), read as rock; for GRASS r.watershed or TauDEM "
         "direction codes, " +
         std::string(advice);
}

// Each cell has a single value here, so a plain count does, with no search for a last row.
std::optional<std::string> plainAnglesNote(std::span<const std::int32_t> cellValues, std::string_view advice) {
  std::size_t count = 0;
  for (const std::int32_t value : cellValues) count += plainAngleIsExact(value) ? 0 : 1;
  return plainAnglesNoteFor(count, advice);
}

double costUnitOf(const GridReading& reading, const GeoReference* rasterGeo, const std::string& path) {
  if (!reading.timed || reading.cellSize) return reading.costUnit();
  const std::string advice = ": give --cell-size S, the side of its cells in metres, for --speeds";
  if (rasterGeo == nullptr) throw InputError("points file " + quotedName(path) + " has no cell size" + advice);
  const std::array<double, 6>& t = rasterGeo->transform;
  const GisSupport* gis = gisSupport();
  const double metres = gis == nullptr ? 0.0 : gis->metresPerMapUnit(rasterGeo->projectionWkt);
  if (rasterGeo->projectionWkt.empty()) {
    throw InputError("raster " + quotedName(path) + " has no coordinate system to measure its cells in" + advice);
  }
  if (!(metres > 0) || !std::isfinite(metres)) {
    throw InputError("raster " + quotedName(path) + " is in degrees (a geographic coordinate system)" + advice);
  }
  if (t[2] != 0 || t[4] != 0 || std::abs(t[1]) != std::abs(t[5]) || !(t[1] != 0)) {
    throw InputError("raster " + quotedName(path) + " has cells of " + shortestText(std::abs(t[1])) + " x " +
                     shortestText(std::abs(t[5])) + " map units, not square and north-up" + advice);
  }
  return std::abs(t[1]) * metres;
}

std::optional<std::string> cellSizeNote(const PointsFile& points, const std::string& path) {
  // Two or three points far apart say little: a lattice shows in four.
  if (!points.placement.standard() || points.rows.size() < 4) return std::nullopt;
  std::int32_t least[2] = {points.rows.front().position.x, points.rows.front().position.y};
  for (const PointRow& row : points.rows) {
    least[0] = std::min(least[0], row.position.x);
    least[1] = std::min(least[1], row.position.y);
  }
  std::uint64_t step = 0;
  for (const PointRow& row : points.rows) {
    step = std::gcd(step, static_cast<std::uint64_t>(std::int64_t{row.position.x} - least[0]));
    step = std::gcd(step, static_cast<std::uint64_t>(std::int64_t{row.position.y} - least[1]));
  }
  if (step < 2) return std::nullopt;
  std::unordered_map<Point, bool, PointMixHash> open;  // the last row of a point decides
  for (const PointRow& row : points.rows) open[row.position] = row.value != kBlockedCell;
  std::size_t openCount = 0;
  std::size_t isolated = 0;
  for (const auto& entry : open) {
    if (!entry.second) continue;
    const Point position = entry.first;
    ++openCount;
    const bool alone = std::none_of(kNeighbourOffsets.begin(), kNeighbourOffsets.end(), [&](const Point& d) {
      const auto found = open.find(Point{position.x + d.x, position.y + d.y});
      return found != open.end() && found->second;
    });
    isolated += alone ? 1 : 0;
  }
  const std::string size = std::to_string(step);
  return "every x and y of " + quotedName(path) + " lies on a lattice " + size + " apart, and " +
         std::to_string(isolated) + " of its " + std::to_string(openCount) +
         " open points have no open neighbour; if x and y are map positions, give --cell-size " + size + " --origin " +
         std::to_string(least[0]) + "," + std::to_string(least[1]);
}

}  // namespace quorvane
