// The raster read as doubles, a row at a time, bottom row first: kept, or
// each row turned into folded flows as it comes.
#include "gis/raster_values.hpp"

#include <bit>
#include <cmath>
#include <span>

#include "gis/gdal_session.hpp"
#include "gis/raster_band.hpp"
#include "grid/point.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/memory.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Opens and checks the raster at `path`, calls `begin(width, height, geo)`,
// then reads it a row at a time, tool row y = 0 first, into `rowOut(y)`
// (room for a row) and calls `rowRead(y, row)`. Returns the content hash:
// the size, the georeference and every value as read. `stop` is looked at
// between rows.
template <typename Begin, typename RowOut, typename RowRead>
std::uint64_t readValueRows(const std::string& path, const std::atomic<bool>* stop, const Begin& begin,
                            const RowOut& rowOut, const RowRead& rowRead) {
  useGdal();
  const GdalErrorTrap quiet;
  RasterBand band(path);
  if (band.isComplex()) throw InputError("raster " + quotedName(path) + " holds complex numbers");
  const std::int32_t width = band.width();
  const std::int32_t height = band.height();
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (cells > kMaxGridCells) {
    throw InputError(path + ": a raster of " + std::to_string(width) + " x " + std::to_string(height) +
                     " cells, more than the " + std::to_string(kMaxGridCells) + " this tool can hold");
  }
  GeoReference geo = band.geoReference();
  requireSquareCells(geo, path);

  Fnv1a hash;
  hash.add(static_cast<std::uint64_t>(width));
  hash.add(static_cast<std::uint64_t>(height));
  for (const double t : geo.transform) hash.add(std::bit_cast<std::uint64_t>(t));
  hash.addBytes(geo.projectionWkt);
  begin(width, height, std::move(geo));
  for (std::int32_t y = 0; y < height; ++y) {
    if (stop != nullptr && stop->load()) {
      throw Interrupted("interrupted while reading the raster; nothing was computed or written");
    }
    double* const line = rowOut(y);
    band.readRows(height - 1 - y, 1, line);
    for (std::int32_t x = 0; x < width; ++x) hash.add(std::bit_cast<std::uint64_t>(line[x]));
    rowRead(y, std::span<const double>(line, static_cast<std::size_t>(width)));
  }
  return hash.value();
}

}  // namespace

RasterValues readRasterValues(const std::string& path, const std::atomic<bool>* stop) {
  RasterValues result;
  result.contentHash = readValueRows(
      path, stop,
      [&](std::int32_t width, std::int32_t height, GeoReference geo) {
        result.width = width;
        result.height = height;
        result.geo = std::move(geo);
        result.values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      },
      [&](std::int32_t y) {
        return result.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(result.width);
      },
      [](std::int32_t, std::span<const double>) {});
  return result;
}

CellGrid readRasterFlows(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles) {
  CellGrid result;
  result.angles = angles;
  std::vector<double> row;
  result.contentHash = readValueRows(
      path, stop,
      [&](std::int32_t width, std::int32_t height, GeoReference geo) {
        result.width = width;
        result.height = height;
        result.geo = std::move(geo);
        row.resize(static_cast<std::size_t>(width));
        // Room taken, not touched: the rows fill it as they come.
        reserveOnLargePages(result.values, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      },
      [&](std::int32_t) { return row.data(); },
      [&](std::int32_t y, std::span<const double> values) {
        for (std::size_t x = 0; x < values.size(); ++x) {
          const double value = values[x];
          if (hasNoDirection(value, angles)) {
            const auto column = static_cast<std::int32_t>(x);
            throw InputError(escapedText(path) + ": cell " + pointText(Point{column, y}) + " (raster column " +
                             std::to_string(column) + ", row " + std::to_string(result.height - 1 - y) +
                             "): " + std::string(kNoDirectionReason));
          }
          if (isStrayD8Value(value, angles)) ++result.strayD8Values;
          result.values.push_back(foldedFlowOf(value, angles));
        }
      });
  return result;
}

}  // namespace quorvane
