// The slot through which the raster and vector library (GDAL) offers itself
// to the command line, and the one line a command says when it is missing.
//
// Like map_request.hpp, this header needs no GDAL: the types it names are
// plain structs, and the functions behind the slot live in quorvane_gis,
// which is built only where GDAL is found. The program loads it as the
// module quorvane-gis the first time a command needs it, so that runs
// which need no GDAL never load GDAL's libraries; the tests and the Python
// module link it in instead, which fills the slot as they start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gis/barrier_layer.hpp"
#include "gis/coordinate_system.hpp"
#include "gis/map_points.hpp"
#include "gis/raster_cells.hpp"
#include "gis/raster_values.hpp"
#include "gis/raster_writer.hpp"
#include "gis/route_line.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "results/atomic_file.hpp"

namespace quorvane {

// What the GIS library can do for the commands; each entry behaves as the
// function of the same name in src/gis (see its header for the errors).
struct GisSupport {
  bool (*looksLikeRaster)(const std::string& path);
  RasterValues (*readRasterValues)(const std::string& path, const std::atomic<bool>* stop);
  CellGrid (*readRasterCells)(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles);
  // Into a member of the caller's OutputSet.
  void (*writeCostRaster)(AtomicFile& file, const GeoReference& geo, std::span<const double> bottomUpRows,
                          const CostRasterForm& form);
  void (*writeByteRaster)(AtomicFile& file, const GeoReference& geo, std::span<const std::uint8_t> bottomUpRows);
  void (*writeAllocationRaster)(AtomicFile& file, const GeoReference& geo, std::span<const std::int32_t> bottomUpRows);
  void (*writeRouteLine)(const std::string& path, const std::vector<Point>& cells, double cost,
                         const GeoReference& geo);
  std::vector<MapPoint> (*readMapPointsOnGrid)(const std::string& path, const std::string& gridWkt,
                                               const std::string& nameField);
  void (*writeRouteLines)(const std::string& path, std::span<const RouteLine> routes, const GeoReference& geo,
                          EndCoordinates ends, bool withNames);
  std::string (*coordinateSystemClash)(const std::string& wkt, const std::string& gridWkt);
  std::vector<double> (*readBarrierLayer)(const std::string& path, const GeoReference& geo);
  double (*metresPerMapUnit)(const std::string& wkt);
};

// The support linked into this program; null when it is not (the program
// itself loads it as a module instead, see gisSupport).
inline const GisSupport*& installedGisSupport() {
  static const GisSupport* support = nullptr;
  return support;
}

// The support the commands use: the one linked in, else the GIS module,
// loaded the first time this is asked; null when neither is there.
const GisSupport* gisSupport();

// Why gisSupport() is null, as a clause a command's error line goes on
// from: kNoGisSupport for a program built without GDAL, else the module
// file that could not be found or loaded, and why.
std::string missingGisSupport();

// The clause a command says when it needs the GIS library and this program was built without it.
inline constexpr const char* kNoGisSupport = "this quorvane was built without raster and vector support (GDAL)";

// The module's one C entry point, by this name: copies the module's
// functions into `seam`, and returns 0 without doing so when `seamSize` is
// not the size of the GisSupport it was built with (a module of another build).
using FillGisSupport = int (*)(GisSupport* seam, std::size_t seamSize);
inline constexpr const char* kGisModuleEntry = "quorvane_fill_gis_support";

}  // namespace quorvane
