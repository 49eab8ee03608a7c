// The GeoTIFF writers: GDAL writes the whole file in memory, one raster row
// at a time from the bottom-up tool rows, and the result is published at once.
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

void writeGeoTiff(const std::string& path, const GeoReference& geo, GDALDataType type, double noData,
                  const RowFiller& fillRow) {
  useGdal();
  const GdalErrorTrap quiet;
  const auto fail = [&](const std::string& fallback) {
    throw OutputError("cannot write raster " + quotedName(path) + ": " + GdalErrorTrap::lastMessage(fallback));
  };
  const GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) fail("GDAL has no GeoTIFF driver");

  const MemoryFile scratch(path);
  const char* const options[] = {"COMPRESS=DEFLATE", "TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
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

  std::vector<unsigned char> row(static_cast<std::size_t>(geo.width) *
                                 static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type)));
  for (std::int32_t rasterRow = 0; rasterRow < geo.height; ++rasterRow) {
    fillRow(geo.height - 1 - rasterRow, row.data());
    if (GDALRasterIO(band, GF_Write, 0, rasterRow, geo.width, 1, row.data(), geo.width, 1, type, 0, 0) != CE_None) {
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
  writeGeoTiff(path, geo, type, noData, [&](std::int32_t y, void* row) {
    const std::span<const T> source = toolRow(values, geo, y);
    std::copy(source.begin(), source.end(), static_cast<T*>(row));
  });
}

}  // namespace

void writeCostRaster(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows) {
  checkSize(geo, bottomUpRows.size());
  writeGeoTiff(path, geo, GDT_Float64, kCostNoData, [&](std::int32_t y, void* row) {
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
