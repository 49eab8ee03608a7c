// Reading band 1 of a raster as real numbers, every cell kept: what a grid of
// angles in a convention other than plain, and a friction raster, are read as.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/cell_grid.hpp"
#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane {

struct RasterValues {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Row-major, bottom row first, so that values[y * width + x] is tool cell
  // (x, y), as for a raster read as a points file. NoData cells hold NaN.
  std::vector<double> values;
  GeoReference geo;
  // Covers the size, the georeference and every value as read.
  std::uint64_t contentHash = 0;
};

// Each cell is read in the band's own type, NoData compared in it (see
// RasterBand). Throws InputError naming the file when there is none, when
// GDAL cannot read it as a raster (with GDAL's reason), or when it has more
// than kMaxGridCells cells; with `stop`, ends with Interrupted once it is
// set, between rows.
RasterValues readRasterValues(const std::string& path, const std::atomic<bool>* stop = nullptr);

// The same raster as the cells of a grid of flows in `angles` (any
// convention but plain): each cell's value, read as above a row at a time,
// kept as its folded flow (foldedFlowOf; NaN, NoData and what is no flow
// become rock), with no other full-size buffer. The errors, the stop and
// the content hash are readRasterValues'.
CellGrid readRasterFlows(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles);

}  // namespace quorvane
