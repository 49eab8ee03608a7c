// The slot through which the raster and vector library (GDAL) offers itself
// to the command line, and the one line a command says when it is missing.
//
// Like map_seam.hpp, this header needs no GDAL: the types it names are plain
// structs, and the functions behind the slot live in quorvane_gis, which is
// built only where GDAL is found and fills the slot when it is linked in.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gis/map_points.hpp"
#include "gis/raster_points.hpp"
#include "gis/raster_values.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// What the GIS library can do for the commands; each entry behaves as the
// function of the same name in src/gis (see its header for the errors).
struct GisSupport {
  bool (*looksLikeRaster)(const std::string& path);
  RasterPoints (*readRasterPoints)(const std::string& path, const std::atomic<bool>* stop);
  RasterValues (*readRasterValues)(const std::string& path, const std::atomic<bool>* stop);
  std::vector<MapPoint> (*readMapPoints)(const std::string& path);
  void (*writeCostRaster)(const std::string& path, const GeoReference& geo, std::span<const double> bottomUpRows);
  void (*writeByteRaster)(const std::string& path, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows);
  void (*writeAllocationRaster)(const std::string& path, const GeoReference& geo,
                                std::span<const std::int32_t> bottomUpRows);
  void (*writeRouteLine)(const std::string& path, const std::vector<Point>& cells, double cost,
                         const GeoReference& geo);
};

// The installed support; null when the program was built without GDAL.
inline const GisSupport*& installedGisSupport() {
  static const GisSupport* support = nullptr;
  return support;
}

// The one line a command says when it needs the GIS library and it is missing.
inline constexpr const char* kNoGisSupport = "this quorvane was built without raster and vector support (GDAL)";

}  // namespace quorvane
