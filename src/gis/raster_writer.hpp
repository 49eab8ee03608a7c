// Writing per-cell results (costs, directions, allocations) as GeoTIFF
// rasters placed on the map like the grid they came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "grid/geo_reference.hpp"

namespace quorvane {

class AtomicFile;

// NoData markers, declared as such in every file written. A cost is never
// negative, so -1 cannot be mistaken for one, and unlike NaN every GIS tool
// matches it as NoData exactly and keeps it through resampling and format
// conversions.
inline constexpr double kCostNoData = -1.0;
inline constexpr std::uint8_t kByteNoData = 255;
inline constexpr std::int32_t kAllocationNoData = -1;

// How a cost raster stores its values. Float32 holds each cost rounded to
// the nearest float (as a float32 .npy matrix does); compression is lossless
// and done a tile at a time by worker threads, but even so it costs more
// time than it saves in writing, so by default there is none.
enum class CostValueType { kFloat64, kFloat32 };
enum class RasterCompression { kNone, kDeflate, kZstd };
struct CostRasterForm {
  CostValueType type = CostValueType::kFloat64;
  RasterCompression compression = RasterCompression::kNone;
};

// Each writer takes one value per cell of `geo`'s grid in tool order: rows
// from y = 0 (the bottom row) up, x increasing within a row, i.e. DenseGrid
// index order. The file gets `geo`'s geotransform and coordinate system, is
// tiled (the cost raster's compression is its form's; the others' is
// DEFLATE), and replaces `path` atomically: on failure `path` is
// left as it was. Throws OutputError naming `path` and the reason, and
// std::invalid_argument when the number of values is not width * height.
// Each has a form that writes into `file` instead, a member of an
// OutputSet that the caller commits with the rest of its set.

// Costs in the form `form`; infinite and NaN costs (rock, unreached cells)
// are written as kCostNoData.
void writeCostRaster(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows,
                     const CostRasterForm& form = {});
void writeCostRaster(AtomicFile& file, const GeoReference& geo, std::span<const double> bottomUpRows,
                     const CostRasterForm& form);

// One byte per cell, such as a direction code; kByteNoData marks no value.
void writeByteRaster(const std::string& path, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows);
void writeByteRaster(AtomicFile& file, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows);

// Int32 per cell, such as the index of the source a cell is allocated to;
// kAllocationNoData marks no value.
void writeAllocationRaster(const std::string& path, const GeoReference& geo,
                           std::span<const std::int32_t> bottomUpRows);
void writeAllocationRaster(AtomicFile& file, const GeoReference& geo, std::span<const std::int32_t> bottomUpRows);

// The cell types writeValueRaster takes, each as the C++ type of its name.
enum class RasterCellType { kUInt8, kUInt16, kInt16, kUInt32, kInt32, kUInt64, kInt64, kFloat32, kFloat64 };

// Values of `type` given as their bytes: `bottomUpRows` holds one value per
// cell in native byte order, compressed as `compression`. With `noData` it
// is declared the NoData value, and for the float types every infinite and
// NaN value is written as it; without, none is declared and the values are
// written as they are. The caller sees that `noData` fits `type`.
void writeValueRaster(const std::string& path, const GeoReference& geo, RasterCellType type,
                      std::span<const std::byte> bottomUpRows, std::optional<double> noData,
                      RasterCompression compression = RasterCompression::kNone);
void writeValueRaster(AtomicFile& file, const GeoReference& geo, RasterCellType type,
                      std::span<const std::byte> bottomUpRows, std::optional<double> noData,
                      RasterCompression compression = RasterCompression::kNone);

}  // namespace quorvane
