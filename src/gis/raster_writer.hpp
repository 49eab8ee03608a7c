// Writing per-cell results (costs, directions, allocations) as GeoTIFF
// rasters placed on the map like the grid they came from.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "grid/geo_reference.hpp"

namespace quorvane {

// NoData markers, declared as such in every file written. A cost is never
// negative, so -1 cannot be mistaken for one, and unlike NaN every GIS tool
// matches it as NoData exactly and keeps it through resampling and format
// conversions.
inline constexpr double kCostNoData = -1.0;
inline constexpr std::uint8_t kByteNoData = 255;
inline constexpr std::int32_t kAllocationNoData = -1;

// Each writer takes one value per cell of `geo`'s grid in tool order: rows
// from y = 0 (the bottom row) up, x increasing within a row, i.e. DenseGrid
// index order. The file gets `geo`'s geotransform and coordinate system, is
// compressed and tiled, and replaces `path` atomically: on failure `path` is
// left as it was. Throws OutputError naming `path` and the reason, and
// std::invalid_argument when the number of values is not width * height.

// Float64 costs; infinite and NaN costs (rock, unreached cells) are written
// as kCostNoData.
void writeCostRaster(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows);

// One byte per cell, such as a direction code; kByteNoData marks no value.
void writeByteRaster(const std::string& path, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows);

// Int32 per cell, such as the index of the source a cell is allocated to;
// kAllocationNoData marks no value.
void writeAllocationRaster(const std::string& path, const GeoReference& geo,
                           std::span<const std::int32_t> bottomUpRows);

}  // namespace quorvane
