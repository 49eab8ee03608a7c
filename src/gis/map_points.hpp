// Reading points given in map coordinates: a vector layer GDAL reads, or a CSV
// file with X and Y columns.
#pragma once

#include <string>
#include <vector>

#include "grid/geo_reference.hpp"

namespace quorvane {

struct MapPoint {
  MapXY position;
  // Where the point came from, for messages: "pts.csv:4" (file and line) or
  // "layer.gpkg feature 3" (file and feature id, as GIS tools show it).
  std::string label;
};

// Reads the points at `path`, in file order. A name ending in ".csv" (any
// case) is read as text by readMapPointsCsv (map_points_csv.hpp): a header
// line naming columns X and Y, then one point per line. Anything else is opened with GDAL as a vector file
// (GeoPackage, shapefile, GeoJSON, ...) and the point geometries of its first
// layer are read; a multipoint of exactly one point counts as that point.
// Coordinates are taken as they are, in the units of the grid they are used with.
// Throws InputError naming the file (and the line or feature) when it cannot
// be read, a CSV lacks an X or Y column or a value is not a finite number, or
// a feature is not a single point.
std::vector<MapPoint> readMapPoints(const std::string& path);

// The points of the vector layer at `path` as readMapPoints reads them, in
// the coordinate system `gridWkt` names (the grid's). A layer in another
// system is reprojected (GDAL, x east and y north on both sides); one in the
// same system, or any layer when `gridWkt` is empty (a points file or a raster
// without a system: cell or map units as they are), is taken as it is.
// Throws InputError as readMapPoints does, and naming both systems when the
// layer has none while the grid has one, or a point cannot be reprojected.
std::vector<MapPoint> readMapPointsOnGrid(const std::string& path, const std::string& gridWkt);

}  // namespace quorvane
