// The raster reader: band 1 read a band of rows at a time straight into the
// cell values, so that the only full-size buffer is the rectangle itself and
// Ctrl-C is answered between bands.
#include "gis/raster_points.hpp"

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "gis/gdal_session.hpp"
#include "grid/grid.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// GDAL's driver for "x,y,value" text grids: it reads a points file as a raster.
constexpr std::string_view kTextGridDriver = "XYZ";

bool isTextGrid(GDALDatasetH dataset) {
  return kTextGridDriver == GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
}

GdalDataset openAsRaster(const std::string& path) {
  return GdalDataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

std::string projectionOf(GDALDatasetH dataset) {
  const OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
  if (srs == nullptr) return {};
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  std::string result;
  if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr) result = wkt;
  CPLFree(wkt);
  return result;
}

GeoReference geoReferenceOf(GDALDatasetH dataset, std::int32_t width, std::int32_t height) {
  GeoReference geo = pixelGeoReference(width, height);
  double transform[6];
  if (GDALGetGeoTransform(dataset, transform) == CE_None) {
    std::memcpy(geo.transform.data(), transform, sizeof transform);
  }
  geo.projectionWkt = projectionOf(dataset);
  return geo;
}

// Tells NoData cells apart in the band's own type: a Float32 NoData value
// such as 0.1 is not the double 0.1 once read back as a double.
class NoDataTest {
 public:
  explicit NoDataTest(GDALRasterBandH band) {
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    hasNoData_ = hasNoData != 0 && !std::isnan(noData);
    asFloat_ = GDALGetRasterDataType(band) == GDT_Float32;
    noData_ = asFloat_ ? static_cast<double>(static_cast<float>(noData)) : noData;
  }
  bool operator()(double value) const {
    if (std::isnan(value)) return true;
    if (!hasNoData_) return false;
    return (asFloat_ ? static_cast<double>(static_cast<float>(value)) : value) == noData_;
  }

 private:
  bool hasNoData_ = false;
  bool asFloat_ = false;
  double noData_ = 0;
};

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

RasterCells readRasterCells(const std::string& path, const std::atomic<bool>* stop) {
  useGdal();
  const GdalErrorTrap quiet;
  VSIStatBufL stat;
  if (VSIStatL(path.c_str(), &stat) != 0) throw InputError("cannot open raster " + quotedName(path) + ": no such file");
  const GdalDataset dataset = openAsRaster(path);
  if (dataset == nullptr) throw InputError(quotedName(path) + " is not a raster that GDAL can read");
  if (isTextGrid(dataset.get())) {
    throw InputError(quotedName(path) + " is a text file of rows, not a raster; read it as a points file");
  }
  if (GDALGetRasterCount(dataset.get()) < 1) throw InputError("raster " + quotedName(path) + " has no bands");
  const GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
  if (GDALDataTypeIsComplex(GDALGetRasterDataType(band)) != 0) {
    throw InputError("raster " + quotedName(path) + " holds complex numbers, not flow angles");
  }

  const std::int32_t width = GDALGetRasterXSize(dataset.get());
  const std::int32_t height = GDALGetRasterYSize(dataset.get());
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (cells > kMaxGridCells) {
    throw InputError(path + ": a raster of " + std::to_string(width) + " x " + std::to_string(height) + " = " +
                     std::to_string(cells) + " cells, more than the " + std::to_string(kMaxGridCells) +
                     " this tool can hold");
  }

  RasterCells result;
  result.width = width;
  result.height = height;
  result.geo = geoReferenceOf(dataset.get(), width, height);
  result.values.resize(static_cast<std::size_t>(cells));

  // Whole 64-bit words: a large raster hashes in a fraction of its reading time.
  Fnv1a hash;
  hash.add(static_cast<std::uint64_t>(width));
  hash.add(static_cast<std::uint64_t>(height));
  for (const double t : result.geo.transform) hash.add(std::bit_cast<std::uint64_t>(t));
  hash.add(static_cast<std::uint64_t>(result.geo.projectionWkt.size()));
  hash.addBytes(result.geo.projectionWkt);

  // A band of rows per read, as many as a block of the file holds (at least
  // kLeastBandRows): each block is decoded once, and the buffer stays small.
  constexpr std::int32_t kLeastBandRows = 16;
  int blockWidth = 0;
  int blockHeight = 0;
  GDALGetBlockSize(band, &blockWidth, &blockHeight);
  const std::int32_t bandRows = std::clamp<std::int32_t>(blockHeight, kLeastBandRows, 1024);
  const NoDataTest isNoData(band);
  std::vector<double> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(std::min(bandRows, height)));
  // Bands of raster rows bottom up, each row of a band bottom up, so that the
  // cells are checked in tool order (the first bad one named is the one a
  // points file's order would name). Tool row y is raster row height - 1 - y.
  const std::int32_t lastBand = (height - 1) / bandRows;
  for (std::int32_t bandIndex = lastBand; bandIndex >= 0; --bandIndex) {
    // A large raster takes many seconds; a band, moments.
    if (stop != nullptr && stop->load()) {
      throw Interrupted("interrupted while reading the raster; nothing was computed or written");
    }
    const std::int32_t top = bandIndex * bandRows;
    const std::int32_t rows = std::min(bandRows, height - top);
    if (GDALRasterIO(band, GF_Read, 0, top, width, rows, buffer.data(), width, rows, GDT_Float64, 0, 0) != CE_None) {
      throw InputError("cannot read raster " + quotedName(path) + ": " + GdalErrorTrap::lastMessage("read error"));
    }
    for (std::int32_t r = rows - 1; r >= 0; --r) {
      const std::int32_t row = top + r;
      const std::int32_t y = height - 1 - row;
      const double* const line = buffer.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
      std::int32_t* const out = result.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (std::int32_t x = 0; x < width; ++x) {
        const double value = line[x];
        std::int32_t angle = kBlockedCell;
        if (!isNoData(value)) {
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
        out[x] = angle;
      }
    }
  }
  // In tool order, bottom row first, as the rows of a points file list them.
  for (const std::int32_t angle : result.values)
    hash.add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(angle)));
  result.contentHash = hash.value();
  return result;
}

RasterPoints readRasterPoints(const std::string& path, const std::atomic<bool>* stop) {
  RasterCells cells = readRasterCells(path, stop);
  RasterPoints result;
  result.geo = std::move(cells.geo);
  result.points.maxX = cells.width - 1;
  result.points.maxY = cells.height - 1;
  result.points.contentHash = cells.contentHash;
  const auto width = static_cast<std::size_t>(cells.width);
  for (std::size_t cell = 0; cell < cells.values.size(); ++cell) {
    const std::int32_t angle = cells.values[cell];
    if (angle == kBlockedCell) continue;
    result.points.rows.push_back(
        PointRow{Point{static_cast<std::int32_t>(cell % width), static_cast<std::int32_t>(cell / width)}, angle});
  }
  return result;
}

}  // namespace quorvane
