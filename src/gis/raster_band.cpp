// Band 1 of a raster read in its own type: GDAL converts Int64 and UInt64
// to doubles with rounding that could make a cell equal NoData, and before
// GDAL 3.7 it reads a signed byte band (PIXELTYPE=SIGNEDBYTE) as unsigned,
// so -45 would be 211 and a NoData of -128 would match no cell.
#include "gis/raster_band.hpp"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_version.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Opens a raster's first band and delivers its rows as doubles, with NaN where NoData stands. The
// constructor opens the dataset and settles once how cells are read: the type asked of GDAL, the
// bytes per cell and the conversion function. readRows then fetches raw cells in that type and has
// the conversion test each against NoData before widening it. Those three settings must agree, so
// useType sets them together, and the band handle is valid only while the dataset stays open.
constexpr std::string_view kTextGridDriver = "XYZ";

template <typename Cell>
bool isNoData(Cell value, const RasterBand::NoData& noData) {
  if (!noData.has) return false;
  // The 64-bit types compare as integers because doubles merge neighbours beyond 2^53:
  // 9007199254740993 would round to 9007199254740992 and wrongly match a NoData of that value.
  if constexpr (std::is_same_v<Cell, std::int64_t>) {
    return value == noData.whole;
  } else if constexpr (std::is_same_v<Cell, std::uint64_t>) {
    return value == noData.unsignedWhole;
  } else if constexpr (std::is_floating_point_v<Cell>) {
    // A Float32 NoData such as 0.1 is not the double 0.1.
    return value == static_cast<Cell>(noData.real);
  } else {
    // Integers of up to 32 bits fit a double exactly. Widening the cell also lets a NoData outside
    // its type, such as -9999 on an unsigned byte band, simply match nothing; narrowing it to the
    // cell type would be undefined.
    return static_cast<double>(value) == noData.real;
  }
}

template <typename Cell>
void convertCells(const std::byte* raw, std::size_t count, const RasterBand::NoData& noData, double* out) {
  for (std::size_t i = 0; i < count; ++i) {
    Cell value;
    // The buffer is plain bytes, so each cell is copied out instead of being read through a cast
    // pointer, which would break the aliasing rules.
    std::memcpy(&value, raw + i * sizeof(Cell), sizeof(Cell));
    out[i] = isNoData(value, noData) ? std::nan("") : static_cast<double>(value);
  }
}

// The GDAL type and Cell are separate because they can differ: signed bytes may arrive as GDT_Byte
// and be read as int8_t.
template <typename Cell>
void useType(GDALDataType type, GDALDataType& readType, std::size_t& cellBytes, RasterBand::Convert& convert) {
  readType = type;
  cellBytes = sizeof(Cell);
  convert = &convertCells<Cell>;
}

bool isSignedByte(GDALRasterBandH band) {
  const char* pixelType = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
  return pixelType != nullptr && std::string_view(pixelType) == "SIGNEDBYTE";
}

}  // namespace

RasterBand::RasterBand(const std::string& path) : path_(path) {
  requireGdalFile(path, "raster");
  // The verbose flag makes GDAL report why it refuses a file, which lastMessage picks up below.
  dataset_.reset(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr));
  if (dataset_ == nullptr) {
    throw InputError(quotedName(path) + " is not a raster that GDAL can read: " +
                     GdalErrorTrap::lastMessage("GDAL knows no raster format it is in"));
  }
  if (GDALGetRasterCount(dataset_.get()) < 1) throw InputError("raster " + quotedName(path) + " has no bands");
  band_ = GDALGetRasterBand(dataset_.get(), 1);
  width_ = GDALGetRasterXSize(dataset_.get());
  height_ = GDALGetRasterYSize(dataset_.get());
  // Needs band_ to be set, and must run before readRows, since convert_ is null until then.
  chooseCellType();
}

void RasterBand::chooseCellType() {
  const GDALDataType type = GDALGetRasterDataType(band_);
  int has = 0;
  noData_.real = GDALGetRasterNoDataValue(band_, &has);
  // A NaN NoData counts as none: no comparison with NaN succeeds, and NaN cells come out as NaN
  // anyway.
  noData_.has = has != 0 && !std::isnan(noData_.real);
  switch (type) {
    case GDT_Byte:
      if (isSignedByte(band_)) {
        // GDAL hands over the eight bits unchanged and only their reading differs: a stored 200
        // becomes 200 - 256 = -56.
        useType<std::int8_t>(GDT_Byte, readType_, cellBytes_, convert_);
      } else {
        useType<std::uint8_t>(GDT_Byte, readType_, cellBytes_, convert_);
      }
      break;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 7, 0)
    case GDT_Int8:
      useType<std::int8_t>(type, readType_, cellBytes_, convert_);
      break;
#endif
    case GDT_UInt16:
      useType<std::uint16_t>(type, readType_, cellBytes_, convert_);
      break;
    case GDT_Int16:
      useType<std::int16_t>(type, readType_, cellBytes_, convert_);
      break;
    case GDT_UInt32:
      useType<std::uint32_t>(type, readType_, cellBytes_, convert_);
      break;
    case GDT_Int32:
      useType<std::int32_t>(type, readType_, cellBytes_, convert_);
      break;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 5, 0)
    case GDT_Int64:
      // Asked as a double, GDAL gives no NoData for a 64-bit band at all.
      useType<std::int64_t>(type, readType_, cellBytes_, convert_);
      // The call overwrites `has`, so the flag stored next belongs to the integer value and not to
      // the double asked for above.
      noData_.whole = GDALGetRasterNoDataValueAsInt64(band_, &has);
      noData_.has = has != 0;
      break;
    case GDT_UInt64:
      useType<std::uint64_t>(type, readType_, cellBytes_, convert_);
      noData_.unsignedWhole = GDALGetRasterNoDataValueAsUInt64(band_, &has);
      noData_.has = has != 0;
      break;
#endif
    case GDT_Float32:
      useType<float>(type, readType_, cellBytes_, convert_);
      break;
    default:  // Float64, and the complex types the callers refuse
      useType<double>(GDT_Float64, readType_, cellBytes_, convert_);
      break;
  }
}

bool RasterBand::isComplex() const { return GDALDataTypeIsComplex(GDALGetRasterDataType(band_)) != 0; }

bool RasterBand::isTextGrid() const {
  return kTextGridDriver == GDALGetDriverShortName(GDALGetDatasetDriver(dataset_.get()));
}

GeoReference RasterBand::geoReference() const {
  GeoReference geo = pixelGeoReference(width_, height_);
  // GDAL may fill the array even when it reports failure, so it writes to a local one, and the
  // pixel placement is replaced only on success.
  double transform[6];
  if (GDALGetGeoTransform(dataset_.get(), transform) == CE_None) {
    std::memcpy(geo.transform.data(), transform, sizeof transform);
  }
  if (const OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset_.get()); srs != nullptr) {
    geo.projectionWkt = wktOf(srs);
  }
  return geo;
}

std::int32_t RasterBand::blockHeight() const {
  int blockWidth = 0;
  int blockHeight = 0;
  GDALGetBlockSize(band_, &blockWidth, &blockHeight);
  return blockHeight;
}

void RasterBand::readRows(std::int32_t top, std::int32_t rows, double* out) {
  // Widened before multiplying, since the product can pass the int range: 3,000,000 columns by
  // 1,000 rows is 3,000,000,000 cells.
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows);
  // The buffer is kept between calls to reuse its memory, so calls on one object must not overlap.
  raw_.resize(count * cellBytes_);
  // Window and buffer have the same size, so nothing is resampled. The two zeros ask for tightly
  // packed cells, which the conversion relies on when it steps by the cell size.
  if (GDALRasterIO(band_, GF_Read, 0, top, width_, rows, raw_.data(), width_, rows, readType_, 0, 0) != CE_None) {
    throw InputError("cannot read raster " + quotedName(path_) + ": " + GdalErrorTrap::lastMessage("read error"));
  }
  convert_(raw_.data(), count, noData_, out);
}

}  // namespace quorvane
