// The GeoTIFF writers: GDAL writes the whole file in memory, a row of tiles
// at a time from the bottom-up tool rows (compressing the tiles, if at all, on
// its worker threads), and the result is published at once.
#include "gis/raster_writer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "gis/gdal_session.hpp"
#include "gis/memory_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Fills one raster row's buffer from tool row `y`.
using RowFiller = std::function<void(std::int32_t y, void* row)>;

void checkSize(const GeoReference& geo, std::size_t valueCount) {
  if (geo.width < 1 || geo.height < 1 ||
      valueCount != static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height)) {
    throw std::invalid_argument("raster writer: the number of values does not match the georeference's size");
  }
}

// Tiles of 256 x 256: GDAL's default, small enough that a row of them in
// the block cache is a few megabytes even on a wide raster.
constexpr int kTileSize = 256;

void writeGeoTiff(const std::string& path, const GeoReference& geo, GDALDataType type, double noData,
                  RasterCompression compression, const RowFiller& fillRow) {
  useGdal();
  const GdalErrorTrap quiet;
  const auto fail = [&](const std::string& fallback) {
    throw OutputError("cannot write raster " + quotedName(path) + ": " + GdalErrorTrap::lastMessage(fallback));
  };
  const GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) fail("GDAL has no GeoTIFF driver");

  const MemoryFile scratch(path);
  if (compression == RasterCompression::kNone) {
    // The file is its values and a few kilobytes of tags and tile offsets.
    const std::uint64_t valueBytes = static_cast<std::uint64_t>(geo.width) * static_cast<std::uint64_t>(geo.height) *
                                     static_cast<std::uint64_t>(GDALGetDataTypeSizeBytes(type));
    scratch.reserve(valueBytes + valueBytes / 256 + 65536);
  }
  // The fastest level of each: it keeps most of the size the default level
  // would save, and the writing keeps pace with the sweep.
  const char* const compress = compression == RasterCompression::kDeflate ? "COMPRESS=DEFLATE"
                               : compression == RasterCompression::kZstd  ? "COMPRESS=ZSTD"
                                                                          : "COMPRESS=NONE";
  const char* const level = compression == RasterCompression::kDeflate ? "ZLEVEL=1"
                            : compression == RasterCompression::kZstd  ? "ZSTD_LEVEL=1"
                                                                       : nullptr;
  const std::string tile = std::to_string(kTileSize);
  const std::string blockWidth = "BLOCKXSIZE=" + tile;
  const std::string blockHeight = "BLOCKYSIZE=" + tile;
  const char* const options[] = {
      "TILED=YES", blockWidth.c_str(), blockHeight.c_str(), "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS", compress, level,
      nullptr};
  GdalDataset dataset(
      GDALCreate(driver, scratch.path().c_str(), geo.width, geo.height, 1, type, const_cast<char**>(options)));
  if (dataset == nullptr) fail("GDAL could not create it");
  double transform[6];
  std::copy(geo.transform.begin(), geo.transform.end(), transform);
  if (GDALSetGeoTransform(dataset.get(), transform) != CE_None) fail("cannot store the georeference");
  if (!geo.projectionWkt.empty() && GDALSetProjection(dataset.get(), geo.projectionWkt.c_str()) != CE_None) {
    fail("cannot store the coordinate system");
  }
  const GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
  if (GDALSetRasterNoDataValue(band, noData) != CE_None) fail("cannot store the NoData value");

  // A row of tiles at a time: each tile is complete when GDAL takes it, so it
  // is compressed once and leaves the cache.
  const auto rowBytes = static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type));
  std::vector<unsigned char> rows(rowBytes * static_cast<std::size_t>(std::min(kTileSize, geo.height)));
  for (std::int32_t top = 0; top < geo.height; top += kTileSize) {
    const std::int32_t count = std::min(kTileSize, geo.height - top);
    for (std::int32_t r = 0; r < count; ++r) {
      fillRow(geo.height - 1 - (top + r), rows.data() + static_cast<std::size_t>(r) * rowBytes);
    }
    if (GDALRasterIO(band, GF_Write, 0, top, geo.width, count, rows.data(), geo.width, count, type, 0, 0) != CE_None) {
      fail("write error");
    }
  }
  if (!closeWrittenDataset(dataset)) fail("write error");
  scratch.publish(path);
}

// The tool row `y` of `values`, as a span.
template <typename T>
std::span<const T> toolRow(std::span<const T> values, const GeoReference& geo, std::int32_t y) {
  const auto width = static_cast<std::size_t>(geo.width);
  return values.subspan(static_cast<std::size_t>(y) * width, width);
}

template <typename T>
void writeAsIs(const std::string& path, const GeoReference& geo, std::span<const T> values, GDALDataType type,
               double noData) {
  checkSize(geo, values.size());
  writeGeoTiff(path, geo, type, noData, RasterCompression::kDeflate, [&](std::int32_t y, void* row) {
    const std::span<const T> source = toolRow(values, geo, y);
    std::copy(source.begin(), source.end(), static_cast<T*>(row));
  });
}

}  // namespace

void writeCostRaster(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows,
                     const CostRasterForm& form) {
  checkSize(geo, bottomUpRows.size());
  if (form.type == CostValueType::kFloat32) {
    // Rounded to the nearest float; a cost beyond the float range is +inf
    // there, and NoData like any other infinite cost.
    writeGeoTiff(path, geo, GDT_Float32, kCostNoData, form.compression, [&](std::int32_t y, void* row) {
      const std::span<const double> source = toolRow(bottomUpRows, geo, y);
      std::transform(source.begin(), source.end(), static_cast<float*>(row), [](double cost) {
        const auto single = static_cast<float>(cost);
        return std::isfinite(single) ? single : static_cast<float>(kCostNoData);
      });
    });
    return;
  }
  writeGeoTiff(path, geo, GDT_Float64, kCostNoData, form.compression, [&](std::int32_t y, void* row) {
    const std::span<const double> source = toolRow(bottomUpRows, geo, y);
    std::transform(source.begin(), source.end(), static_cast<double*>(row),
                   [](double cost) { return std::isfinite(cost) ? cost : kCostNoData; });
  });
}

void writeByteRaster(const std::string& path, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows) {
  writeAsIs(path, geo, bottomUpRows, GDT_Byte, kByteNoData);
}

void writeAllocationRaster(const std::string& path, const GeoReference& geo,
                           std::span<const std::int32_t> bottomUpRows) {
  writeAsIs(path, geo, bottomUpRows, GDT_Int32, kAllocationNoData);
}

}  // namespace quorvane
