// Reading points given in map coordinates from a vector layer GDAL reads (a
// CSV of them needs no GDAL: map_points_csv.hpp; readCells tells them apart).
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
  // The value of the field a run names its points by (--name-field, or
  // else a field `name` where there is one), or empty for none (or a null).
  std::string name{};
};

// The points of the vector file at `path` (GeoPackage, shapefile, GeoJSON,
// ...), in file order: the point geometries of its first layer, a multipoint
// of exactly one point counting as that point, in the coordinate system
// `gridWkt` names (the grid's). A layer in another
// system is reprojected (GDAL, x east and y north on both sides); one in the
// same system, or any layer when `gridWkt` is empty (a points file or a raster
// without a system: cell or map units as they are), is taken as it is.
// Throws InputError naming the file (and the feature) when it cannot be read
// or a feature is not a single point, and naming both systems when the
// layer has none while the grid has one, or a point cannot be reprojected.
// With `nameField`, each point's name is that attribute of its feature, and
// a layer without such a field is refused.
std::vector<MapPoint> readMapPointsOnGrid(const std::string& path, const std::string& gridWkt,
                                          const std::string& nameField = "");

}  // namespace quorvane
