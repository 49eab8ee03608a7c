// An array's dtype and NoData checked and settled, then its rows handed to
// the GeoTIFF writer without the interpreter.
#include "python/raster_output.hpp"

#include <pybind11/numpy.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gis/raster_writer.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Writes a Python array over the grid as a raster file, with writeRaster taking the steps in
// order. It separates a masked array into data and mask, checks the shape, lets cellTypeOf settle
// the cell type and then noDataArgument the NoData value, which depends on that type. Masked cells
// are filled with that value before the bytes go to the writer. Python objects are used only up to
// the point where the interpreter lock is released.
std::string reprOf(const py::handle& value) { return py::repr(value).cast<std::string>(); }

// Written as Python prints a tuple: one axis of 5 gives "(5,)", two axes give "(3, 4)" and a
// scalar "()".
std::string shapeText(const py::array& values) {
  std::string text = "(";
  for (py::ssize_t k = 0; k < values.ndim(); ++k) {
    text += (k > 0 ? ", " : "") + std::to_string(values.shape(k));
  }
  return text + (values.ndim() == 1 ? ",)" : ")");
}

// The cell type of the file `values` are written to, after widening the
// types a GeoTIFF lacks; `values` becomes that type.
RasterCellType cellTypeOf(py::array& values) {
  const py::module_ numpy = py::module_::import("numpy");
  const py::dtype type = values.dtype();
  const char kind = type.kind();
  const auto size = type.itemsize();
  // `kind` and `size` still describe the array as it came in, so a widened int8 is matched below
  // by `size <= 2` and a widened float16 by `size <= 4`.
  if (kind == 'i' && size == 1) values = values.attr("astype")(numpy.attr("int16"));
  if (kind == 'f' && size == 2) values = values.attr("astype")(numpy.attr("float32"));
  if (kind == 'u' && size == 1) return RasterCellType::kUInt8;
  if (kind == 'u' && size == 2) return RasterCellType::kUInt16;
  if (kind == 'u' && size == 4) return RasterCellType::kUInt32;
  if (kind == 'u' && size == 8) return RasterCellType::kUInt64;
  if (kind == 'i' && size <= 2) return RasterCellType::kInt16;
  if (kind == 'i' && size == 4) return RasterCellType::kInt32;
  if (kind == 'i' && size == 8) return RasterCellType::kInt64;
  if (kind == 'f' && size <= 4) return RasterCellType::kFloat32;
  if (kind == 'f' && size == 8) return RasterCellType::kFloat64;
  throw py::type_error("values must hold integers or floats of at most 64 bits, not " + reprOf(type) +
                       (kind == 'b' ? "; write a mask as values.astype(numpy.uint8)" : ""));
}

bool isFloat(RasterCellType type) { return type == RasterCellType::kFloat32 || type == RasterCellType::kFloat64; }

// The NoData value asked for, checked against the type it is written in.
std::optional<double> noDataArgument(const py::object& noData, const py::array& values, RasterCellType type) {
  if (noData.is_none()) return std::nullopt;
  const py::object real = py::module_::import("numbers").attr("Real");
  // Python's bool is a subclass of int and so counts as Real; it has to be excluded by name.
  if (!py::isinstance(noData, real) || py::isinstance<py::bool_>(noData)) {
    throw py::type_error("nodata must be a number or None, not " + reprOf(noData));
  }
  bool held = false;
  if (isFloat(type)) {
    const double value = py::float_(noData).cast<double>();
    // A float32 must hold the value exactly: 0.5 and -9999 pass, 0.1 doesn't, since rounding
    // changes it. NaN is tested apart because it never equals itself.
    held = type == RasterCellType::kFloat64 || std::isnan(value) ||
           static_cast<double>(static_cast<float>(value)) == value;
    if (held) return value;
  } else {
    // Compared as Python numbers: the limits of a 64-bit type are not doubles.
    const py::object integral = py::module_::import("numbers").attr("Integral");
    const double asReal = py::float_(noData).cast<double>();
    // A float such as -9999.0 counts as whole; -0.5, NaN and the infinities don't, and end at the
    // error below.
    const bool whole = py::isinstance(noData, integral) || (std::isfinite(asReal) && asReal == std::trunc(asReal));
    if (whole) {
      // An integer keeps all its digits here. Through a double, 2^53 + 1 would round to 2^53 and
      // slip past the limit below.
      const py::int_ exact = py::isinstance(noData, integral) ? py::int_(noData) : py::int_(py::float_(asReal));
      // `values` has already been widened, so an int8 array is held to int16's limits and may take
      // -9999; a uint8 array allows only 0 to 255.
      const py::object limits = py::module_::import("numpy").attr("iinfo")(values.dtype());
      held = exact >= limits.attr("min") && exact <= limits.attr("max");
      // The writer takes the value as a double, exact up to 2^53.
      const py::int_ exactLimit(std::int64_t{1} << 53);
      if (held && (exact > exactLimit || exact < -exactLimit)) {
        throw py::value_error("nodata " + reprOf(noData) +
                              " lies beyond 2**53 either way, which an integer NoData "
                              "value must not");
      }
      if (held) return py::float_(exact).cast<double>();
    }
  }
  throw py::value_error("nodata " + reprOf(noData) + " is not a value of the array's type " + reprOf(values.dtype()));
}

RasterCompression compressionArgument(const std::string& compress) {
  if (compress == "none") return RasterCompression::kNone;
  if (compress == "deflate") return RasterCompression::kDeflate;
  if (compress == "zstd") return RasterCompression::kZstd;
  throw py::value_error("compress must be 'none', 'deflate' or 'zstd', not " + reprOf(py::str(compress)));
}

}  // namespace

void writeRaster(const PythonGrid& grid, const py::object& path, const py::object& values, const py::object& noData,
                 const std::string& compress) {
  const auto target = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  const RasterCompression compression = compressionArgument(compress);
  const py::module_ numpy = py::module_::import("numpy");
  const py::module_ masked = py::module_::import("numpy.ma");
  py::object mask = py::none();
  py::object data = values;
  if (py::isinstance(values, masked.attr("MaskedArray"))) {
    // getmaskarray gives a boolean for every cell even when the array has no mask set, so the mask
    // can be used as an index below.
    mask = masked.attr("getmaskarray")(values);
    data = masked.attr("getdata")(values);
  }
  auto array = numpy.attr("asarray")(data).cast<py::array>();
  const auto height = static_cast<py::ssize_t>(grid.grid().height());
  const auto width = static_cast<py::ssize_t>(grid.grid().width());
  if (array.ndim() != 2 || array.shape(0) != height || array.shape(1) != width) {
    throw py::value_error("values has shape " + shapeText(array) + ", but the grid's shape is (" +
                          std::to_string(height) + ", " + std::to_string(width) + ")");
  }
  // This must come before noDataArgument and the fill, which both work on the widened array.
  const RasterCellType type = cellTypeOf(array);
  std::optional<double> chosen = noDataArgument(noData, array, type);
  if (!chosen && isFloat(type)) {
    chosen = kCostNoData;
    py::object clash = numpy.attr("equal")(array, kCostNoData);
    // A masked cell holding -1 is no clash, as it is to become NoData anyway.
    if (!mask.is_none()) clash = numpy.attr("logical_and")(clash, numpy.attr("logical_not")(mask));
    if (numpy.attr("any")(clash).cast<bool>()) {
      throw py::value_error(
          "values hold -1, the NoData value floats are written with by default; name another with "
          "nodata=");
    }
  }
  // A mask with no cell set needs neither a NoData value nor a copy.
  if (!mask.is_none() && numpy.attr("any")(mask).cast<bool>()) {
    if (!chosen) throw py::value_error("masked cells of an integer array need a NoData value: name it with nodata=");
    // asarray may return the caller's own memory, which the fill must not change.
    array = array.attr("copy")();
    // For integer types `chosen` is whole and within 2^53, so the conversion to a Python int is
    // exact.
    const py::object marker =
        isFloat(type) ? py::object(py::float_(*chosen)) : py::object(py::int_(py::float_(*chosen)));
    array.attr("__setitem__")(mask, marker);
  }
  // The writer takes native bytes, row after row.
  array = numpy.attr("ascontiguousarray")(array, array.dtype().attr("newbyteorder")("=")).cast<py::array>();
  // The span only borrows the memory of `array`, which must stay alive and unchanged until the
  // write returns.
  const std::span<const std::byte> bytes(static_cast<const std::byte*>(array.data()),
                                         static_cast<std::size_t>(array.nbytes()));
  // From here no Python object may be touched. `release` is declared last, so it is destroyed
  // first, and the lock is held again when `array` and the other objects drop their references,
  // also when the writer throws.
  const py::gil_scoped_release release;
  writeValueRaster(target, grid.geo(), type, bytes, chosen, compression);
}

}  // namespace quorvane::python
