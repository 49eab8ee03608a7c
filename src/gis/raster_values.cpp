// The raster read as doubles, a row at a time, bottom row first.
#include "gis/raster_values.hpp"

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "gis/gdal_session.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// A NoData value compared in the band's own type: a Float32 NoData such as
// 0.1 is not the double 0.1 once read back as a double.
double noDataOf(GDALRasterBandH band, bool& has, bool& asFloat) {
  int hasNoData = 0;
  const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
  // A NaN NoData counts as none: NaN equals nothing, so the comparison could never match, and
  // cells holding it already read as NaN, which is the mark wanted for them.
  has = hasNoData != 0 && !std::isnan(noData);
  asFloat = GDALGetRasterDataType(band) == GDT_Float32;
  return asFloat ? static_cast<double>(static_cast<float>(noData)) : noData;
}

}  // namespace

// Everything that can be refused from the header is refused before the values are allocated. Each
// row is then read straight into its final place in `values`, marked and hashed in one pass.
RasterValues readRasterValues(const std::string& path, const std::atomic<bool>* stop) {
  useGdal();
  const GdalErrorTrap quiet;
  VSIStatBufL stat;
  // Asked through GDAL's own file layer, so its virtual paths such as /vsimem/ work too, and a
  // missing file gets its own message instead of "not a raster".
  if (VSIStatL(path.c_str(), &stat) != 0) throw InputError("cannot open raster " + quotedName(path) + ": no such file");
  const GdalDataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr) throw InputError(quotedName(path) + " is not a raster that GDAL can read");
  if (GDALGetRasterCount(dataset.get()) < 1) throw InputError("raster " + quotedName(path) + " has no bands");
  const GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
  // Reading complex cells as GDT_Float64 would silently drop their imaginary parts.
  if (GDALDataTypeIsComplex(GDALGetRasterDataType(band)) != 0) {
    throw InputError("raster " + quotedName(path) + " holds complex numbers");
  }
  RasterValues result;
  result.width = GDALGetRasterXSize(dataset.get());
  result.height = GDALGetRasterYSize(dataset.get());
  // Multiplied in 64 bits: 50000 x 50000 is 2.5 billion, beyond a 32-bit int.
  const std::uint64_t cells = static_cast<std::uint64_t>(result.width) * static_cast<std::uint64_t>(result.height);
  if (cells > kMaxGridCells) {
    throw InputError(path + ": a raster of " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                     " cells, more than the " + std::to_string(kMaxGridCells) + " this tool can hold");
  }
  // The pixel placement stands unless the raster has a geotransform, which then replaces just the
  // six coefficients.
  result.geo = pixelGeoReference(result.width, result.height);
  double transform[6];
  if (GDALGetGeoTransform(dataset.get(), transform) == CE_None) {
    std::memcpy(result.geo.transform.data(), transform, sizeof transform);
  }
  requireSquareCells(result.geo, path);
  // `srs` belongs to the dataset and is not released here; `wkt` is allocated by GDAL and must be
  // freed even when the export fails.
  if (const OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset.get()); srs != nullptr) {
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt != nullptr) result.geo.projectionWkt = wkt;
    CPLFree(wkt);
  }

  bool hasNoData = false;
  bool asFloat = false;
  const double noData = noDataOf(band, hasNoData, asFloat);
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
    // With a height of 4, y = 0 reads raster row 3 and y = 3 reads row 0.
    const std::int32_t row = result.height - 1 - y;
    if (GDALRasterIO(band, GF_Read, 0, row, result.width, 1, line, result.width, 1, GDT_Float64, 0, 0) != CE_None) {
      throw InputError("cannot read raster " + quotedName(path) + ": " + GdalErrorTrap::lastMessage("read error"));
    }
    for (std::int32_t x = 0; x < result.width; ++x) {
      double& value = line[x];
      // A Float32 cell loses nothing when narrowed back to float, so it meets the likewise
      // narrowed NoData exactly.
      const double compared = asFloat ? static_cast<double>(static_cast<float>(value)) : value;
      if (hasNoData && compared == noData) value = std::numeric_limits<double>::quiet_NaN();
      // Hashed after the marking, so rasters that differ only in which number stands for NoData
      // hash alike.
      hash.add(std::bit_cast<std::uint64_t>(value));
    }
  }
  result.contentHash = hash.value();
  return result;
}

}  // namespace quorvane
