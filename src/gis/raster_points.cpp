// The raster reader: band 1 read a band of rows at a time, bottom row first,
// into the list of open cells or straight into the cell values, so that the
// only full-size buffer is that list or the rectangle itself, and Ctrl-C is
// answered between bands.
#include "gis/raster_points.hpp"

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "gis/gdal_session.hpp"
#include "grid/grid.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/memory.hpp"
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

  RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.geo = geoReferenceOf(dataset.get(), width, height);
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
  int blockWidth = 0;
  int blockHeight = 0;
  GDALGetBlockSize(band, &blockWidth, &blockHeight);
  const std::int32_t bandRows = std::clamp<std::int32_t>(blockHeight, kLeastBandRows, 1024);
  const NoDataTest isNoData(band);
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
    if (GDALRasterIO(band, GF_Read, 0, top, width, rows, buffer.data(), width, rows, GDT_Float64, 0, 0) != CE_None) {
      throw InputError("cannot read raster " + quotedName(path) + ": " + GdalErrorTrap::lastMessage("read error"));
    }
    for (std::int32_t r = rows - 1; r >= 0; --r) {
      const std::int32_t row = top + r;
      const std::int32_t y = height - 1 - row;
      const double* const line = buffer.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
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
        angles[static_cast<std::size_t>(x)] = angle;
        hash.add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(angle)));
      }
      takeRow(y, std::span<const std::int32_t>(angles));
    }
  }
  return hash.value();
}

}  // namespace

RasterCells readRasterCells(const std::string& path, const std::atomic<bool>* stop) {
  RasterCells result;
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
      [&](std::int32_t, std::span<const std::int32_t> angles) {
        result.values.insert(result.values.end(), angles.begin(), angles.end());
      });
  return result;
}

RasterPoints readRasterPoints(const std::string& path, const std::atomic<bool>* stop) {
  RasterPoints result;
  result.points.contentHash = readToolRows(
      path, stop,
      [&](RasterLayout layout) {
        result.points.maxX = layout.width - 1;
        result.points.maxY = layout.height - 1;
        result.geo = std::move(layout.geo);
      },
      [&](std::int32_t y, std::span<const std::int32_t> angles) {
        for (std::size_t x = 0; x < angles.size(); ++x) {
          if (angles[x] != kBlockedCell) {
            result.points.rows.push_back(PointRow{Point{static_cast<std::int32_t>(x), y}, angles[x]});
          }
        }
      });
  return result;
}

}  // namespace quorvane
