// GridInput: the grid a command works on, read from a points file or a
// raster, with where its cells lie on the map.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "gis/raster_points.hpp"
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
// do, and for an empty file when `reading.refuseEmptyFile`; a binary file
// that reads as a points file of no rows is refused with GDAL's reason for
// not reading it as a raster. Either stops being read, with Interrupted,
// once `stop` is set.
GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop = nullptr,
                        const GridReading& reading = GridReading());

// A grid as a rectangle of cells, for the commands that sweep it once. A
// raster read the standard way (GridReading::standard) comes straight into
// its cells, 4 bytes a cell with no list of open points, where a points
// file's rows and the DenseGrid built from them take some 30.
struct GridCells {
  std::optional<RasterCells> raster;  // a raster read as cells
  std::optional<GridInput> listed;    // anything else, as readGridInput reads it
};

// Reads `path` as readGridInput does, but a raster read the standard way
// into GridCells::raster.
GridCells readGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading);
// The same for a raster with plain angles under any rules too (a friction,
// the corner rule): into GridCells::raster as read, with none of the rules
// applied, which the caller then applies to the cells (applyCellReading)
// once it has checked their memory.
GridCells readPlainGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading);

// The placement of a points file's rectangle (0,0)..(maxX,maxY).
GeoReference placementOf(const PointsFile& points);

}  // namespace quorvane
