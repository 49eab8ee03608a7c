// The affine conversions between cells and map positions, and their inverse.
#include "grid/geo_reference.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

std::string shortestText(double value) {
  // Plain digits where they stay short (map coordinates: 500000, not 5e+05).
  const double size = std::abs(value);
  const bool plain = value == 0 || (size >= 1e-4 && size < 1e15);
  char buffer[64];
  const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

GeoReference pixelGeoReference(std::int32_t width, std::int32_t height) {
  GeoReference geo;
  geo.transform = {0, 1, 0, static_cast<double>(height), 0, -1};
  geo.width = width;
  geo.height = height;
  return geo;
}

GeoReference placedGeoReference(std::int32_t width, std::int32_t height, const CellPlacement& placement) {
  if (placement.standard()) return pixelGeoReference(width, height);
  GeoReference geo;
  const double s = placement.cellSize;
  geo.transform = {placement.originX, s, 0, placement.originY + static_cast<double>(height) * s, 0, -s};
  geo.width = width;
  geo.height = height;
  return geo;
}

namespace {

std::optional<std::int32_t> latticeIndex(double position, double origin, double size) {
  const double index = std::round((position - origin) / size);
  if (!(std::abs(index) <= 2147483647.0)) return std::nullopt;  // NaN too
  if (std::abs(origin + index * size - position) > 1e-9 * size) return std::nullopt;
  return static_cast<std::int32_t>(index);
}

}  // namespace

std::optional<Point> latticeCell(const CellPlacement& placement, double x, double y) {
  const std::optional<std::int32_t> i = latticeIndex(x, placement.originX, placement.cellSize);
  const std::optional<std::int32_t> j = latticeIndex(y, placement.originY, placement.cellSize);
  if (!i || !j) return std::nullopt;
  return Point{*i, *j};
}

MapXY latticePosition(const CellPlacement& placement, Point cell) {
  return MapXY{placement.originX + cell.x * placement.cellSize, placement.originY + cell.y * placement.cellSize};
}

MapXY cellCentre(const GeoReference& geo, Point cell) {
  const auto& t = geo.transform;
  const double column = cell.x + 0.5;
  const double row = static_cast<double>(geo.height) - 1.0 - cell.y + 0.5;
  return MapXY{t[0] + column * t[1] + row * t[2], t[3] + column * t[4] + row * t[5]};
}

namespace {

// The index of the cell at fractional position `at` along one raster axis,
// where a whole `at` is the edge between cells at - 1 and at. One cell along
// the axis moves the map position by (stepX, stepY); the edge goes to the cell
// further right, or further up when the step runs straight north or south.
// Deciding on the map, not by raster rows, makes the rule the same for
// north-up and south-up rasters.
double indexAlong(double at, double stepX, double stepY) {
  const bool towardLarger = stepX > 0 || (stepX == 0 && stepY > 0);
  return towardLarger ? std::floor(at) : std::ceil(at) - 1;
}

}  // namespace

std::optional<Point> cellContaining(const GeoReference& geo, MapXY position) {
  const auto& t = geo.transform;
  const double determinant = t[1] * t[5] - t[2] * t[4];
  if (determinant == 0 || !std::isfinite(determinant)) return std::nullopt;
  // Inverse of the 2x2 part applied to the offset from the origin.
  const double dx = position.x - t[0];
  const double dy = position.y - t[3];
  const double column = indexAlong((t[5] * dx - t[2] * dy) / determinant, t[1], t[4]);
  const double row = indexAlong((t[1] * dy - t[4] * dx) / determinant, t[2], t[5]);
  // Written so that NaN fails too.
  if (!(column >= 0 && column < geo.width && row >= 0 && row < geo.height)) return std::nullopt;
  const auto x = static_cast<std::int32_t>(column);
  const auto y = static_cast<std::int32_t>(geo.height - 1 - static_cast<std::int32_t>(row));
  return Point{x, y};
}

namespace {

constexpr double kRelativeTolerance = 1e-9;

// The lengths on the map of one step along a row and along a column.
struct CellSides {
  double width = 0;
  double height = 0;
};

CellSides sidesOf(const GeoReference& geo) {
  const auto& t = geo.transform;
  return CellSides{std::hypot(t[1], t[4]), std::hypot(t[2], t[5])};
}

bool alongAxes(const GeoReference& geo) {
  const auto& t = geo.transform;
  const CellSides sides = sidesOf(geo);
  return std::abs(t[4]) <= kRelativeTolerance * sides.width && std::abs(t[2]) <= kRelativeTolerance * sides.height;
}

}  // namespace

bool hasSquareCells(const GeoReference& geo) {
  const CellSides sides = sidesOf(geo);
  return sides.width > 0 && std::isfinite(sides.width) && std::isfinite(sides.height) && alongAxes(geo) &&
         std::abs(sides.width - sides.height) <= kRelativeTolerance * std::max(sides.width, sides.height);
}

void requireSquareCells(const GeoReference& geo, const std::string& path) {
  if (hasSquareCells(geo)) return;
  const CellSides sides = sidesOf(geo);
  const std::string size = shortestText(sides.width) + " x " + shortestText(sides.height) + " map units";
  const std::string side = shortestText(std::min(sides.width, sides.height));
  const std::string fix =
      "; every step is priced as on square cells, so warp it to square cells first, e.g. gdalwarp -tr " + side + " " +
      side + " " + quotedName(path) + " square.tif";
  throw InputError(quotedName(path) + ": its cells are " + size +
                   (alongAxes(geo) ? ", not square" : ", turned against the map's axes") + fix);
}

std::string extentText(const GeoReference& geo) {
  const auto& t = geo.transform;
  double least[2] = {INFINITY, INFINITY};
  double greatest[2] = {-INFINITY, -INFINITY};
  for (const double column : {0.0, static_cast<double>(geo.width)}) {
    for (const double row : {0.0, static_cast<double>(geo.height)}) {
      const double corner[2] = {t[0] + column * t[1] + row * t[2], t[3] + column * t[4] + row * t[5]};
      for (int axis = 0; axis < 2; ++axis) {
        least[axis] = std::min(least[axis], corner[axis]);
        greatest[axis] = std::max(greatest[axis], corner[axis]);
      }
    }
  }
  return "X " + shortestText(least[0]) + " to " + shortestText(greatest[0]) + ", Y " + shortestText(least[1]) + " to " +
         shortestText(greatest[1]);
}

std::string mapPointText(MapXY position) {
  // Appended piece by piece: GCC 12 warns falsely about "(" + std::string.
  std::string text = "(";
  text += shortestText(position.x);
  text += ", ";
  text += shortestText(position.y);
  text += ')';
  return text;
}

}  // namespace quorvane
