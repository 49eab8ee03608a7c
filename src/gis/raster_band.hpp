// The one way band 1 of a raster is read: opened with the file's own reasons
// for refusing it, and each cell read in the band's own type (signed bytes
// too) as a real number, NoData compared in that type. Internal to src/gis.
#pragma once

#include <gdal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gis/gdal_session.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane {

class RasterBand {
 public:
  // Opens band 1 of the raster at `path`. Throws InputError naming the file
  // when there is none (requireGdalFile), when GDAL cannot read it as a
  // raster (with GDAL's reason) and when it has no band. Needs a
  // GdalErrorTrap alive on this thread.
  explicit RasterBand(const std::string& path);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool isComplex() const;
  // Whether GDAL reads it through its driver for "x,y,value" text grids, as
  // it would a points file.
  bool isTextGrid() const;
  // The raster's geotransform (pixelGeoReference() without one) and coordinate system.
  GeoReference geoReference() const;
  // Rows of a block of the file.
  std::int32_t blockHeight() const;

  // Raster rows top .. top + rows - 1, top-down, into `out` (width * rows
  // values): each cell's value as a double, NaN for NoData and NaN cells.
  // Throws InputError naming the file when GDAL cannot read them.
  void readRows(std::int32_t top, std::int32_t rows, double* out);

  // The NoData value in each form a band's type may compare it in.
  struct NoData {
    bool has = false;
    double real = 0;
    std::int64_t whole = 0;
    std::uint64_t unsignedWhole = 0;
  };
  using Convert = void (*)(const std::byte* raw, std::size_t count, const NoData& noData, double* out);

 private:
  // Chooses the type cells are read in from the band's own, and its NoData.
  void chooseCellType();

  std::string path_;
  GdalDataset dataset_;
  GDALRasterBandH band_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  // The type GDAL is asked to read cells as, its size, and how they become doubles.
  GDALDataType readType_ = GDT_Float64;
  std::size_t cellBytes_ = sizeof(double);
  Convert convert_ = nullptr;
  NoData noData_;
  std::vector<std::byte> raw_;
};

}  // namespace quorvane
