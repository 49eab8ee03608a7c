// Reading a flow-angle raster (a GeoTIFF or any raster GDAL reads) as the
// points of a grid, and telling such rasters from points files.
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

struct RasterPoints {
  PointsFile points;
  GeoReference geo;
};

// Reads band 1 of the raster at `path` as flow angles in whole degrees, each
// cell in the band's own type (RasterBand): a signed byte band as signed.
//
// Tool cell (x, y) is raster column x and row height - 1 - y, so y grows
// upward as in a points file. The rows are the open cells in the order a
// points file lists them from the bottom-left: y = 0 first, x increasing.
// NoData and NaN cells are rock and are not listed, nor are cells whose
// value is kBlockedCell, which are rock too. A fractional angle is truncated
// toward zero, as "45.7" reads as 45 in a points file. maxX and maxY span the
// whole raster even where its edges are all rock.
//
// contentHash covers the size, the georeference and every cell's value as
// read (rock as kBlockedCell): it changes whenever the grid or its placement
// does. A raster without a geotransform gets pixelGeoReference().
//
// Throws InputError naming the file when there is none, when GDAL cannot read
// it as a raster (with GDAL's reason), when it is a text file of rows (a
// points file, read as such elsewhere), when it has more than kMaxGridCells
// cells, or when a cell's value lies outside the 32-bit integer range
// (naming the cell). With `stop`, the reading, a row at
// a time, ends with Interrupted once it is set.
RasterPoints readRasterPoints(const std::string& path, const std::atomic<bool>* stop = nullptr);

// The same raster as its cells, read as above a band of rows at a time
// straight into `values`; the errors, the hash and the stop are the same.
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
