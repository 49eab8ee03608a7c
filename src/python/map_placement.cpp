// A grid's geotransform and coordinate system from Python's arguments.
#include "python/map_placement.hpp"

#include <cmath>
#include <string>

#include "system/error_types.hpp"
#ifdef QUORVANE_WITH_GIS
#include "gis/coordinate_system.hpp"
#endif

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Checks Python's placement values and turns them into a GeoReference, and reads its six numbers
// back out as a tuple. A new placement starts from the plain pixel one, which a given transform
// overwrites and a coordinate system completes. Values of the wrong kind raise TypeError, unusable
// numbers ValueError.
std::string reprOf(const py::object& value) { return py::repr(value).cast<std::string>(); }

// Writes into `geo` before the numbers are judged, so after a throw `geo` must be dropped, as
// placementArgument's local is.
void setTransform(GeoReference& geo, const py::object& transform) {
  const auto refuse = [&transform] {
    return py::type_error("transform must be six numbers (GDAL's geotransform) or None, not " + reprOf(transform));
  };
  // A str is a sequence too: "abcdef" would pass the length test.
  if (!py::isinstance<py::sequence>(transform) || py::isinstance<py::str>(transform) || py::len(transform) != 6) {
    throw refuse();
  }
  // Real keeps out complex numbers, and strings such as "1.5" that float() would parse.
  const py::object real = py::module_::import("numbers").attr("Real");
  for (std::size_t k = 0; k < 6; ++k) {
    const py::object item = transform[py::int_(k)];
    if (!py::isinstance(item, real)) throw refuse();
    geo.transform[k] = py::float_(item).cast<double>();
  }
  const auto& t = geo.transform;
  // The signed area of a cell: column step (2, 1) and row step (4, 2) give 2*2 - 4*1 = 0, so they
  // are parallel.
  const double determinant = t[1] * t[5] - t[2] * t[4];
  for (const double value : t) {
    if (!std::isfinite(value)) throw py::value_error("transform must hold finite numbers, not " + reprOf(transform));
  }
  // Finite entries can still overflow here, as 1e200 * 1e200 does.
  if (determinant == 0 || !std::isfinite(determinant)) {
    throw py::value_error("transform " + reprOf(transform) + " gives cells no area: its columns and rows run parallel");
  }
  // Every step is priced as on square cells, as for a raster read from a file.
  if (!hasSquareCells(geo)) {
    try {
      requireSquareCells(geo, "transform " + reprOf(transform));
    } catch (const InputError& error) {
      throw py::value_error(error.what());
    }
  }
}

std::string crsWkt(const py::object& crs) {
  if (crs.is_none()) return {};
  if (!py::isinstance<py::str>(crs)) {
    throw py::type_error("crs must be a string (WKT, \"EPSG:32633\", ...) or None, not " + reprOf(crs));
  }
  const auto text = crs.cast<std::string>();
  if (text.empty()) return {};
#ifdef QUORVANE_WITH_GIS
  // `text` is already a C++ copy, so no Python object is touched without the GIL.
  const py::gil_scoped_release release;  // a name may be looked up in GDAL's database
  return coordinateSystemWkt(text);
#else
  throw InputError("crs " + reprOf(crs) + " needs raster support (GDAL), which this quorvane was built without");
#endif
}

}  // namespace

GeoReference placementArgument(const py::object& transform, const py::object& crs, std::int32_t width,
                               std::int32_t height) {
  GeoReference geo = pixelGeoReference(width, height);
  if (!transform.is_none()) setTransform(geo, transform);
  geo.projectionWkt = crsWkt(crs);
  return geo;
}

py::tuple transformTuple(const GeoReference& geo) {
  const auto& t = geo.transform;
  return py::make_tuple(t[0], t[1], t[2], t[3], t[4], t[5]);
}

}  // namespace quorvane::python
