// The raster read as doubles, a row at a time, bottom row first.
#include "gis/raster_values.hpp"

#include <bit>
#include <cmath>

#include "gis/gdal_session.hpp"
#include "gis/raster_band.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

RasterValues readRasterValues(const std::string& path, const std::atomic<bool>* stop) {
  useGdal();
  const GdalErrorTrap quiet;
  RasterBand band(path);
  if (band.isComplex()) throw InputError("raster " + quotedName(path) + " holds complex numbers");
  RasterValues result;
  result.width = band.width();
  result.height = band.height();
  const std::uint64_t cells = static_cast<std::uint64_t>(result.width) * static_cast<std::uint64_t>(result.height);
  if (cells > kMaxGridCells) {
    throw InputError(path + ": a raster of " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                     " cells, more than the " + std::to_string(kMaxGridCells) + " this tool can hold");
  }
  result.geo = band.geoReference();
  requireSquareCells(result.geo, path);

  result.values.resize(static_cast<std::size_t>(cells));
  Fnv1a hash;
  hash.add(static_cast<std::uint64_t>(result.width));
  hash.add(static_cast<std::uint64_t>(result.height));
  for (const double t : result.geo.transform) hash.add(std::bit_cast<std::uint64_t>(t));
  hash.addBytes(result.geo.projectionWkt);
  for (std::int32_t y = 0; y < result.height; ++y) {
    if (stop != nullptr && stop->load()) {
      throw Interrupted("interrupted while reading the raster; nothing was computed or written");
    }
    double* const line = result.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(result.width);
    band.readRows(result.height - 1 - y, 1, line);
    for (std::int32_t x = 0; x < result.width; ++x) hash.add(std::bit_cast<std::uint64_t>(line[x]));
  }
  result.contentHash = hash.value();
  return result;
}

}  // namespace quorvane
