// Reading a barrier file, a vector layer or a CSV list, onto a grid's cells.
#include "run/barriers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "gis/gis_support.hpp"
#include "grid/csv_fields.hpp"
#include "grid/points_file.hpp"
#include "run/read_cells.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// readCellsOfText is asked for this column as each row's name, so the friction text arrives in
// ListedCell::name, where rowFactor reads it.
constexpr const char* kFrictionColumn = "friction";

std::vector<double> barrierLayer(const std::string& path, const GeoReference& geo) {
  const GisSupport* gis = gisSupport();
  if (gis == nullptr)
    throw InputError("barriers " + quotedName(path) + " are a vector layer, but " + missingGisSupport());
  if (namesSpecialFile(path)) {
    throw InputError("cannot read barriers " + quotedName(path) + ": it is " + kindName(lookUpFile(path, true).kind) +
                     ", not a vector file");
  }
  return gis->readBarrierLayer(path, geo);
}

// The factor a row's friction text gives: NaN (rock) when it is empty.
double rowFactor(const ListedCell& row) {
  // Empty text is settled before parsing, so a blank field means rock rather than a malformed
  // number.
  if (row.name.empty()) return std::numeric_limits<double>::quiet_NaN();
  double friction = 0;
  if (realNumberField(row.name, friction) != FieldStatus::kOk) {
    throw InputError(row.where + ": friction \"" + escapedText(row.name) + "\" is not a number");
  }
  // Zero, negative, infinite and NaN values are all refused, so the only NaN this function returns
  // is the rock of an empty field.
  if (!(friction > 0) || !std::isfinite(friction)) {
    throw InputError(
        row.where + ": friction " + escapedText(row.name) +
        " is not a finite number above 0 (a barrier's friction multiplies its cells'; leave it empty for rock)");
  }
  return friction;
}

std::vector<double> barrierList(const std::string& path, const GeoReference& geo, const std::atomic<bool>* stop) {
  // Both sides are widened before the multiplication, so the product is formed in size_t rather
  // than in the narrower type of the dimensions.
  const std::size_t cellCount = static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height);
  const std::string text = readPointListText(path, stop, cellCount);
  // A barrier may lie on rock: its points are snapped onto every cell alike.
  const std::vector<std::int32_t> anyCell(cellCount, 0);
  const std::vector<ListedCell> rows = readCellsOfText(text, path, PointsGrid{geo, anyCell},
                                                       headerNamesColumn(text, kFrictionColumn) ? kFrictionColumn : "");
  // 1 is the neutral factor: a cell no row names keeps it.
  std::vector<double> factor(cellCount, 1.0);
  for (const ListedCell& row : rows) {
    const Point p = row.cell;
    // Must come before the indexing below. The upper bounds are exclusive: a width of 5 takes x
    // from 0 to 4.
    if (p.x < 0 || p.y < 0 || p.x >= geo.width || p.y >= geo.height) {
      throw InputError(row.where + ": " + pointText(p) + " lies outside the grid (0,0).." +
                       pointText(Point{geo.width - 1, geo.height - 1}));
    }
    // With width 10, cell (3,2) is entry 2 * 10 + 3 = 23. Rows of 2 and 3 on one cell leave 6;
    // once a row has made it NaN, further products stay NaN, so the order of rows does not matter.
    factor[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(geo.width) + static_cast<std::size_t>(p.x)] *=
        rowFactor(row);
  }
  return factor;
}

}  // namespace

// Only the list reader is given `stop`; barrierLayer reads its layer without watching it.
std::vector<double> readBarrierCells(const std::string& path, const GeoReference& geo, const std::atomic<bool>* stop) {
  if (namesVectorLayer(path)) return barrierLayer(path, geo);
  return barrierList(path, geo, stop);
}

}  // namespace quorvane
