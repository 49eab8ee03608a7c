// Where a grid lies on the map, as Python gives and reads it: GDAL's
// six-number geotransform and the coordinate system as WKT.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "grid/geo_reference.hpp"

namespace quorvane::python {

// The placement from_array's `transform` and `crs` give a grid of `width` x
// `height` cells: None for the plain placement of a points file
// (pixelGeoReference), else six finite numbers whose cell axes are not
// parallel; None or "" for no coordinate system, else a name GDAL knows
// ("EPSG:32633", WKT, a PROJ string), kept as WKT. Raises TypeError for
// what is not such a value and ValueError for a degenerate transform or an
// unknown coordinate system, naming it.
GeoReference placementArgument(const pybind11::object& transform, const pybind11::object& crs, std::int32_t width,
                               std::int32_t height);

// The geotransform as a tuple of six floats.
pybind11::tuple transformTuple(const GeoReference& geo);

}  // namespace quorvane::python
