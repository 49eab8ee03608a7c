// Grid.write_raster: an array over the grid written as a GeoTIFF on the
// grid's placement and coordinate system.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "python/python_grid.hpp"

namespace quorvane::python {

// Writes `values`, an array of the grid's shape indexed [y, x] (row 0 the
// bottom row, as surface() returns), to `path` through the raster writer:
// the file's top row is the array's last. Integer and float arrays are
// written in their own type (int8 as Int16, float16 as Float32). `noData` is
// declared the NoData value: None means -1 for floats (what the surface
// command writes; a finite -1 in the array is then refused) and none for
// integers. Infinite and NaN floats, and masked cells, are written as it.
// `compress` is "none", "deflate" or "zstd". Raises TypeError for another
// dtype, ValueError for a shape other than the grid's or a NoData value the
// type cannot hold, OSError when the file cannot be written.
void writeRaster(const PythonGrid& grid, const pybind11::object& path, const pybind11::object& values,
                 const pybind11::object& noData, const std::string& compress);

}  // namespace quorvane::python
