// Barriers from a vector layer: the cells its features touch, and what each
// feature does to them (rock, or its friction multiplied).
#pragma once

#include <string>
#include <vector>

#include "grid/geo_reference.hpp"

namespace quorvane {

// What the features of the first layer of the vector file at `path` do to
// the cells of the grid `geo` places, row-major from the bottom row
// (geo.width * geo.height values): 1 for a cell no feature touches, NaN for
// rock, else the product of the `friction` fields of the features that
// touch it (a feature whose field is null or that has none makes rock, and
// rock stays rock). A feature touches every cell its geometry meets (GDAL's
// ALL_TOUCHED rasterisation), points, lines and polygons alike; a layer in
// another coordinate system than the grid's `geo.projectionWkt` is
// reprojected onto it (as readMapPointsOnGrid reprojects points).
// Throws InputError naming the file (and the feature) when it cannot be
// read, its `friction` field is not numeric, a friction is not a number
// above 0, or a geometry cannot be placed on the grid.
std::vector<double> readBarrierLayer(const std::string& path, const GeoReference& geo);

}  // namespace quorvane
