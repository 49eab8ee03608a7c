// The raster reader: band 1 read a band of rows at a time, bottom row first,
// straight into the cell values, so that the only full-size buffer is the
// rectangle itself, and Ctrl-C is answered between bands.
#include "gis/raster_cells.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "gis/gdal_session.hpp"
#include "gis/raster_band.hpp"
#include "gis/raster_values.hpp"
#include "grid/grid.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/memory.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

GdalDataset openAsRaster(const std::string& path) {
  return GdalDataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

// GDAL's driver for "x,y,value" text grids: it reads a points file as a raster.
bool isTextGrid(GDALDatasetH dataset) {
  return std::string_view("XYZ") == GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
}

std::string cellValueText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

bool looksLikeRaster(const std::string& path) {
  useGdal();
  const GdalErrorTrap quiet;
  const GdalDataset dataset = openAsRaster(path);
  return dataset != nullptr && !isTextGrid(dataset.get()) && GDALGetRasterCount(dataset.get()) > 0;
}

namespace {

// The raster's size and placement, known once it is open.
struct RasterLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  GeoReference geo;
};

// Opens and checks the raster at `path`, calls `begin(layout)`, then reads it
// a band of rows at a time and hands `takeRow(y, angles)` each tool row's
// angles (rock as kBlockedCell), y = 0 first. Returns the content hash. Only a
// band of rows is held here, and `stop` is looked at between bands.
template <typename Begin, typename TakeRow>
std::uint64_t readToolRows(const std::string& path, const std::atomic<bool>* stop, const Begin& begin,
                           const TakeRow& takeRow) {
  useGdal();
  const GdalErrorTrap quiet;
  RasterBand band(path);
  if (band.isTextGrid()) {
    throw InputError(quotedName(path) + " is a text file of rows, not a raster; read it as a points file");
  }
  if (band.isComplex()) throw InputError("raster " + quotedName(path) + " holds complex numbers, not flow angles");

  const std::int32_t width = band.width();
  const std::int32_t height = band.height();
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (cells > kMaxGridCells) {
    throw InputError(path + ": a raster of " + std::to_string(width) + " x " + std::to_string(height) + " = " +
                     std::to_string(cells) + " cells, more than the " + std::to_string(kMaxGridCells) +
                     " this tool can hold");
  }

  RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.geo = band.geoReference();
  requireSquareCells(layout.geo, path);

  // Whole 64-bit words: a large raster hashes in a fraction of its reading time.
  Fnv1a hash;
  hash.add(static_cast<std::uint64_t>(width));
  hash.add(static_cast<std::uint64_t>(height));
  for (const double t : layout.geo.transform) hash.add(std::bit_cast<std::uint64_t>(t));
  hash.add(static_cast<std::uint64_t>(layout.geo.projectionWkt.size()));
  hash.addBytes(layout.geo.projectionWkt);
  begin(std::move(layout));

  // A band of rows per read, as many as a block of the file holds (at least
  // kLeastBandRows): each block is decoded once, and the buffer stays small.
  constexpr std::int32_t kLeastBandRows = 16;
  const std::int32_t bandRows = std::clamp<std::int32_t>(band.blockHeight(), kLeastBandRows, 1024);
  std::vector<double> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(std::min(bandRows, height)));
  std::vector<std::int32_t> angles(static_cast<std::size_t>(width));
  // Bands of raster rows bottom up, each row of a band bottom up, so that the
  // rows come in tool order and the first bad cell named is the one a points
  // file's order would name. Tool row y is raster row height - 1 - y.
  const std::int32_t lastBand = (height - 1) / bandRows;
  for (std::int32_t bandIndex = lastBand; bandIndex >= 0; --bandIndex) {
    // A large raster takes many seconds; a band, moments.
    if (stop != nullptr && stop->load()) {
      throw Interrupted("interrupted while reading the raster; nothing was computed or written");
    }
    const std::int32_t top = bandIndex * bandRows;
    const std::int32_t rows = std::min(bandRows, height - top);
    band.readRows(top, rows, buffer.data());
    for (std::int32_t r = rows - 1; r >= 0; --r) {
      const std::int32_t row = top + r;
      const std::int32_t y = height - 1 - row;
      const double* const line = buffer.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
      for (std::int32_t x = 0; x < width; ++x) {
        const double value = line[x];
        std::int32_t angle = kBlockedCell;
        if (!std::isnan(value)) {
          const double whole = std::trunc(value);
          // Written so that infinities fail too.
          if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
                whole <= std::numeric_limits<std::int32_t>::max())) {
            throw InputError(path + ": cell " + pointText(Point{x, y}) + " (raster column " + std::to_string(x) +
                             ", row " + std::to_string(row) + ") holds " + cellValueText(value) +
                             ", outside the 32-bit integer range");
          }
          angle = static_cast<std::int32_t>(whole);
        }
        angles[static_cast<std::size_t>(x)] = angle;
        hash.add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(angle)));
      }
      takeRow(y, std::span<const std::int32_t>(angles));
    }
  }
  return hash.value();
}

}  // namespace

CellGrid readRasterCells(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles) {
  if (angles != AngleConvention::kPlain) return readRasterFlows(path, stop, angles);
  CellGrid result;
  result.contentHash = readToolRows(
      path, stop,
      [&](RasterLayout layout) {
        result.width = layout.width;
        result.height = layout.height;
        result.geo = std::move(layout.geo);
        // Room taken, not touched: the rows fill it as they come, so a stop
        // while reading a large raster comes before its memory is mapped.
        reserveOnLargePages(result.values,
                            static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
      },
      [&](std::int32_t, std::span<const std::int32_t> row) {
        result.values.insert(result.values.end(), row.begin(), row.end());
      });
  return result;
}

}  // namespace quorvane
