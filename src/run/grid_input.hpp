// GridInput: the grid a command works on, read from a points file or a
// raster, with where its cells lie on the map.
#pragma once

#include <atomic>
#include <string>

#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"
#include "run/grid_reading.hpp"

namespace quorvane {

struct GridInput {
  PointsFile points;
  // The raster's own placement, or pixelGeoReference() for a points file.
  GeoReference geo;
  bool fromRaster = false;
};

// Reads `path` as a raster when the program has GIS support and GDAL
// recognises the file as one, else as a points file, its flows in
// `reading.angles`, then applies the rest of `reading` (applyGridReading).
// Throws InputError naming the file, as readPointsFile and readRasterPoints
// do; either stops being read, with Interrupted, once `stop` is set.
GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop = nullptr,
                        const GridReading& reading = GridReading());

// The placement of a points file's rectangle (0,0)..(maxX,maxY).
GeoReference placementOf(const PointsFile& points);

}  // namespace quorvane
