// Reading a flow-angle raster (a GeoTIFF or any raster GDAL reads) as the
// cells of a grid, and telling such rasters from points files.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/cell_grid.hpp"
#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"

namespace quorvane {

// Reads band 1 of the raster at `path` as flow angles in whole degrees, each
// cell in the band's own type (RasterBand): a signed byte band as signed,
// straight into the values of its cells, a band of rows at a time.
//
// Tool cell (x, y) is raster column x and row height - 1 - y, so y grows
// upward as in a points file: the values run from the bottom-left, y = 0
// first, x increasing, the order a points file lists its rows in
// (listedPointsOf lists the open ones so). NoData and NaN cells are rock
// (kBlockedCell), as are cells whose value is kBlockedCell. A fractional
// angle is truncated toward zero, as "45.7" reads as 45 in a points file.
//
// contentHash covers the size, the georeference and every cell's value as
// read (rock as kBlockedCell): it changes whenever the grid or its placement
// does. A raster without a geotransform gets pixelGeoReference().
//
// Throws InputError naming the file when there is none, when GDAL cannot read
// it as a raster (with GDAL's reason), when it is a text file of rows (a
// points file, read as such elsewhere), when it has more than kMaxGridCells
// cells, or when a cell's value lies outside the 32-bit integer range
// (naming the cell). With `stop`, the reading, a band of rows at a time,
// ends with Interrupted once it is set.
//
// Under any convention but plain, each cell is read as readRasterValues
// reads it and kept as its folded flow (foldedFlowOf), a row of real
// numbers at a time, with readRasterValues' errors and hash; `angles` is
// the grid's.
CellGrid readRasterCells(const std::string& path, const std::atomic<bool>* stop = nullptr,
                         AngleConvention angles = AngleConvention::kPlain);

// True when GDAL reads `path` as a raster. A text file of comma-separated
// rows, which is what a points file is, never counts even though GDAL's
// gridded-XYZ driver would read it as one.
bool looksLikeRaster(const std::string& path);

}  // namespace quorvane
