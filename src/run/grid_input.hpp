// GridInput: the grid a command works on, read from a points file or a
// raster, with where its cells lie on the map.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "grid/cell_grid.hpp"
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
// Throws InputError naming the file, as readPointsFile and readRasterCells
// do, and for an empty file when `reading.refuseEmptyFile`; a binary file
// that reads as a points file of no rows is refused with GDAL's reason for
// not reading it as a raster. Either stops being read, with Interrupted,
// once `stop` is set.
GridInput readGridInput(const std::string& path, const std::atomic<bool>* stop = nullptr,
                        const GridReading& reading = GridReading());

// Reads `path` as readGridInput reads a raster, for a caller that takes the
// file for one whatever it holds: what GDAL does not read as a raster (a
// points file among them) is refused with readRasterCells' reason.
GridInput readRasterInput(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading);

// A grid as a rectangle of cells, for the commands that sweep it once. A
// raster comes straight into its cells under any reading, 4 bytes a cell
// (and its friction's 8) with no list of open points, where a points file's
// rows and the DenseGrid built from them take some 30.
struct GridCells {
  std::optional<CellGrid> raster;   // a raster
  std::optional<GridInput> listed;  // a points file, as readGridInput reads it
};

// Reads `path` as readGridInput does, but a raster into GridCells::raster:
// its values in `reading.angles` (readRasterCells), `reading.checkCells`
// called on them, then the rest of `reading` applied (applyGridReading).
GridCells readGridCells(const std::string& path, const std::atomic<bool>* stop, const GridReading& reading);

// The placement of a points file's rectangle (0,0)..(maxX,maxY).
GeoReference placementOf(const PointsFile& points);

}  // namespace quorvane
