// The GeoTIFF writers: GDAL writes the whole file in memory, a row of tiles
// at a time from the bottom-up tool rows (compressing the tiles, if at all, on
// its worker threads), and the result is published at once.
#include "gis/raster_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "gis/gdal_session.hpp"
#include "gis/memory_file.hpp"
#include "results/atomic_file.hpp"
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

void writeGeoTiff(AtomicFile& file, const GeoReference& geo, GDALDataType type, std::optional<double> noData,
                  RasterCompression compression, const RowFiller& fillRow) {
  const std::string& path = file.target();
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
  if (noData) {
    // The 64-bit types hold NoData values a double cannot, and keep them apart.
    const CPLErr stored = type == GDT_Int64 ? GDALSetRasterNoDataValueAsInt64(band, static_cast<std::int64_t>(*noData))
                          : type == GDT_UInt64
                              ? GDALSetRasterNoDataValueAsUInt64(band, static_cast<std::uint64_t>(*noData))
                              : GDALSetRasterNoDataValue(band, *noData);
    if (stored != CE_None) fail("cannot store the NoData value");
  }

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
  scratch.writeTo(file);
}

// The tool row `y` of `values`, as a span.
template <typename T>
std::span<const T> toolRow(std::span<const T> values, const GeoReference& geo, std::int32_t y) {
  const auto width = static_cast<std::size_t>(geo.width);
  return values.subspan(static_cast<std::size_t>(y) * width, width);
}

template <typename T>
void writeAsIs(AtomicFile& file, const GeoReference& geo, std::span<const T> values, GDALDataType type, double noData) {
  checkSize(geo, values.size());
  writeGeoTiff(file, geo, type, noData, RasterCompression::kDeflate, [&](std::int32_t y, void* row) {
    const std::span<const T> source = toolRow(values, geo, y);
    std::copy(source.begin(), source.end(), static_cast<T*>(row));
  });
}

// Values of T as bytes, tool row `y` copied into `row`; with `noData`, a
// floating T's non-finite values written as it.
template <typename T>
void writeTyped(AtomicFile& file, const GeoReference& geo, GDALDataType type, std::span<const std::byte> bottomUpRows,
                std::optional<double> noData, RasterCompression compression) {
  if (bottomUpRows.size() % sizeof(T) != 0) {
    throw std::invalid_argument("raster writer: the bytes do not hold whole values of the cell type");
  }
  checkSize(geo, bottomUpRows.size() / sizeof(T));
  const auto rowBytes = static_cast<std::size_t>(geo.width) * sizeof(T);
  writeGeoTiff(file, geo, type, noData, compression, [&](std::int32_t y, void* row) {
    std::memcpy(row, bottomUpRows.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    if constexpr (std::is_floating_point_v<T>) {
      if (!noData) return;
      const auto marker = static_cast<T>(*noData);
      T* values = static_cast<T*>(row);
      std::replace_if(
          values, values + geo.width, [](T v) { return !std::isfinite(v); }, marker);
    }
  });
}

// Writes through a set of one: the file replaces `path` once complete.
template <typename Write>
void writeAlone(const std::string& path, const Write& write) {
  OutputSet set;
  write(set.add(path, "raster"));
  set.commit();
}

}  // namespace

void writeValueRaster(const std::string& path, const GeoReference& geo, RasterCellType type,
                      std::span<const std::byte> bottomUpRows, std::optional<double> noData,
                      RasterCompression compression) {
  writeAlone(path, [&](AtomicFile& file) { writeValueRaster(file, geo, type, bottomUpRows, noData, compression); });
}

void writeCostRaster(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows,
                     const CostRasterForm& form) {
  writeAlone(path, [&](AtomicFile& file) { writeCostRaster(file, geo, bottomUpRows, form); });
}

void writeByteRaster(const std::string& path, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows) {
  writeAlone(path, [&](AtomicFile& file) { writeByteRaster(file, geo, bottomUpRows); });
}

void writeAllocationRaster(const std::string& path, const GeoReference& geo,
                           std::span<const std::int32_t> bottomUpRows) {
  writeAlone(path, [&](AtomicFile& file) { writeAllocationRaster(file, geo, bottomUpRows); });
}

void writeValueRaster(AtomicFile& file, const GeoReference& geo, RasterCellType type,
                      std::span<const std::byte> bottomUpRows, std::optional<double> noData,
                      RasterCompression compression) {
  switch (type) {
    case RasterCellType::kUInt8:
      return writeTyped<std::uint8_t>(file, geo, GDT_Byte, bottomUpRows, noData, compression);
    case RasterCellType::kUInt16:
      return writeTyped<std::uint16_t>(file, geo, GDT_UInt16, bottomUpRows, noData, compression);
    case RasterCellType::kInt16:
      return writeTyped<std::int16_t>(file, geo, GDT_Int16, bottomUpRows, noData, compression);
    case RasterCellType::kUInt32:
      return writeTyped<std::uint32_t>(file, geo, GDT_UInt32, bottomUpRows, noData, compression);
    case RasterCellType::kInt32:
      return writeTyped<std::int32_t>(file, geo, GDT_Int32, bottomUpRows, noData, compression);
    case RasterCellType::kUInt64:
      return writeTyped<std::uint64_t>(file, geo, GDT_UInt64, bottomUpRows, noData, compression);
    case RasterCellType::kInt64:
      return writeTyped<std::int64_t>(file, geo, GDT_Int64, bottomUpRows, noData, compression);
    case RasterCellType::kFloat32:
      return writeTyped<float>(file, geo, GDT_Float32, bottomUpRows, noData, compression);
    case RasterCellType::kFloat64:
      return writeTyped<double>(file, geo, GDT_Float64, bottomUpRows, noData, compression);
  }
}

void writeCostRaster(AtomicFile& file, const GeoReference& geo, std::span<const double> bottomUpRows,
                     const CostRasterForm& form) {
  checkSize(geo, bottomUpRows.size());
  if (form.type == CostValueType::kFloat32) {
    // Rounded to the nearest float; a cost beyond the float range is +inf
    // there, and NoData like any other infinite cost.
    writeGeoTiff(file, geo, GDT_Float32, kCostNoData, form.compression, [&](std::int32_t y, void* row) {
      const std::span<const double> source = toolRow(bottomUpRows, geo, y);
      std::transform(source.begin(), source.end(), static_cast<float*>(row), [](double cost) {
        const auto single = static_cast<float>(cost);
        return std::isfinite(single) ? single : static_cast<float>(kCostNoData);
      });
    });
    return;
  }
  writeGeoTiff(file, geo, GDT_Float64, kCostNoData, form.compression, [&](std::int32_t y, void* row) {
    const std::span<const double> source = toolRow(bottomUpRows, geo, y);
    std::transform(source.begin(), source.end(), static_cast<double*>(row),
                   [](double cost) { return std::isfinite(cost) ? cost : kCostNoData; });
  });
}

void writeByteRaster(AtomicFile& file, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows) {
  writeAsIs(file, geo, bottomUpRows, GDT_Byte, kByteNoData);
}

void writeAllocationRaster(AtomicFile& file, const GeoReference& geo, std::span<const std::int32_t> bottomUpRows) {
  writeAsIs(file, geo, bottomUpRows, GDT_Int32, kAllocationNoData);
}

}  // namespace quorvane
