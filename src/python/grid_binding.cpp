// The quorvane.Grid class: its constructors and its methods' Python signatures
// and docstrings. The work itself is in grid_queries.cpp.
#include "python/grid_binding.hpp"

#include <pybind11/numpy.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"
#include "python/angle_warning.hpp"
#include "python/array_points.hpp"
#include "python/errors.hpp"
#include "python/escapeway_table.hpp"
#include "python/grid_queries.hpp"
#include "python/map_placement.hpp"
#include "python/python_grid.hpp"
#include "run/grid_input.hpp"
#include "run/grid_reading.hpp"
#include "run/prices_text.hpp"
#include "run/step_prices.hpp"
#include "system/fnv_hash.hpp"
#ifdef QUORVANE_WITH_GIS
#include "python/raster_output.hpp"
#endif

namespace py = pybind11;

namespace quorvane::python {
namespace {

// The name an array-built grid has in messages, where a file's path would be.
constexpr const char* kArrayName = "<array>";

// Python's os.fspath returns a str as it is and asks other objects for their __fspath__; a value
// that is neither raises TypeError there, before any file is touched.
std::string pathArgument(const py::object& path) {
  return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

// Three real numbers, each one `accepts` takes; else ValueError: `what`,
// then what was given.
std::array<double, 3> axisArgument(const py::object& given, const std::string& what, bool (*accepts)(double)) {
  // The message is built only on refusal, so repr runs on the argument only when there is
  // something to report. It shows the whole argument, not the single item that failed.
  const auto refuse = [&] { return py::value_error(what + ", not " + py::repr(given).cast<std::string>()); };
  // A str of three characters is a sequence of length 3 too, so it is ruled out by type. The
  // length is asked last, since an object that is no sequence may have none.
  if (!py::isinstance<py::sequence>(given) || py::isinstance<py::str>(given) || py::len(given) != 3) throw refuse();
  const py::object real = py::module_::import("numbers").attr("Real");  // float, int and NumPy's scalars
  std::array<double, 3> axis = {};
  for (std::size_t k = 0; k < 3; ++k) {
    const py::object item = given[py::int_(k)];
    // The type is tested before the conversion, because Python's float would also parse text: the
    // item "1.5" must be refused, not read as 1.5.
    if (!py::isinstance(item, real)) throw refuse();
    axis[k] = py::float_(item).cast<double>();
    if (!accepts(axis[k])) throw refuse();
  }
  return axis;
}

// The run's step prices and whether they are seconds per metre.
struct ChosenPrices {
  // Left at its default when neither prices nor speeds are given, which is how the standard prices
  // are chosen.
  StepPrices prices;
  bool timed = false;
};

// prices: None for the standard ones, else the three axis prices, each as
// the command line's --prices accepts it; or speeds in metres per second,
// as its --speeds: the prices are then their reciprocals. Not both.
ChosenPrices pricesArgument(const py::object& prices, const py::object& speeds) {
  // Speeds are looked at first, so the clash with prices needs testing in this branch only; once
  // past it, speeds is known to be None.
  if (!speeds.is_none()) {
    if (!prices.is_none()) {
      throw py::value_error("give prices or speeds, not both: speeds price each step by the seconds it takes");
    }
    const std::array<double, 3> axis = axisArgument(
        speeds, "speeds must be three numbers (with, across, against) in metres per second, each " + speedBoundsText(),
        &acceptsSpeed);
    // A price is the time for one metre: speeds (2, 1, 0.5) give prices (0.5, 1, 2), so the
    // fastest direction becomes the cheapest. The flag set here later reaches costUnitOf, which
    // needs it to count in seconds.
    return {StepPrices::fromAxis(1 / axis[0], 1 / axis[1], 1 / axis[2]), true};
  }
  if (prices.is_none()) return {};
  const std::array<double, 3> axis =
      axisArgument(prices, "prices must be three numbers (with, across, against), each above 0 and finite",
                   &StepPrices::acceptsAxisPrice);
  return {StepPrices::fromAxis(axis[0], axis[1], axis[2]), false};
}

// Turns the name into the enum once, so the rest of the construction handles no text. The repr in
// the message puts quotes round the name, which makes an empty or padded one visible.
AngleConvention conventionArgument(const std::string& angles) {
  const std::optional<AngleConvention> convention = parseAngleConvention(angles);
  if (!convention) {
    throw py::value_error("angles must be 'plain', 'math', 'azimuth', 'd8', 'grass' or 'taudem', not " +
                          py::repr(py::str(angles)).cast<std::string>());
  }
  return *convention;
}

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Puts a friction (None, a path, or an array of the grid's shape indexed
// [y, x]) and the corner rule onto `points`; `geo` places a raster grid.
void applyFrictionArgument(PointsFile& points, const GeoReference* geo, const py::object& friction, bool cornerCutting,
                           const StepPrices& prices) {
  // Set before the branches, because the array branch at the end hands applyFrictionValues no
  // corner rule of its own and relies on the one stored in the points.
  points.cornerCutting = cornerCutting;
  if (friction.is_none()) {
    // Without friction there is work only when corner cutting is forbidden; the reading then
    // carries just the convention and that rule. With the defaults, None and true, the points pass
    // through unchanged.
    if (!cornerCutting) {
      GridReading reading;
      reading.angles = points.angles;
      reading.cornerCutting = false;
      applyGridReading(points, geo, reading, nullptr);
    }
    return;
  }
  // Paths are recognised before arrays, as a str handed to the array conversion would not be read
  // as a file name.
  if (py::isinstance<py::str>(friction) || py::hasattr(friction, "__fspath__")) {
    GridReading reading;
    reading.angles = points.angles;
    reading.cornerCutting = cornerCutting;
    reading.prices = prices;
    reading.frictionPath = pathArgument(friction);
    // The wrapper turns a failed read into FileNotFoundError when the friction file is absent; an
    // error in a file that does exist keeps its own type and message.
    readingFile(reading.frictionPath, [&] {
      applyGridReading(points, geo, reading, nullptr);
      return 0;
    });
    return;
  }
  // The conversion yields doubles in row-major order, copying if it must, so entry [y, x] sits at
  // y * width + x. It gives a null array when the value cannot be converted, hence the first test
  // below.
  const auto values = Doubles::ensure(friction);
  // maxX and maxY are the last positions, not counts: maxX = 4 and maxY = 2 ask for the shape (3,
  // 5). The exact match also rules out a transposed array unless the grid is square.
  if (!values || values.ndim() != 2 || values.shape(0) != points.maxY + 1 || values.shape(1) != points.maxX + 1) {
    throw py::value_error("friction must be a path or a 2-D array of the grid's shape (" +
                          std::to_string(points.maxY + 1) + ", " + std::to_string(points.maxX + 1) + ")");
  }
  // The values are copied into a vector, so the friction no longer depends on the Python array's
  // memory.
  applyFrictionValues(points, std::vector<double>(values.data(), values.data() + values.size()), prices);
}

// Accepts str and objects with __fspath__, the kinds pathArgument can turn into a name. A bytes
// object has no __fspath__ and is therefore not a path here.
bool isPath(const py::handle& value) { return py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__"); }

// The barrier files, as the command line's --barriers: None, one path or a
// sequence of them, applied in order.
std::vector<std::string> barriersArgument(const py::object& barriers) {
  if (barriers.is_none()) return {};
  // A single path must be caught before the sequence test: a str is itself a sequence, and "ab"
  // would otherwise be taken as the two files "a" and "b".
  if (isPath(barriers)) return {pathArgument(barriers)};
  // A bytes object is a sequence of integers, so it is named here to be refused as a whole and not
  // item by item.
  if (!py::isinstance<py::sequence>(barriers) || py::isinstance<py::bytes>(barriers)) {
    throw py::type_error("barriers must be a path, a sequence of paths or None, not " +
                         py::repr(barriers).cast<std::string>());
  }
  std::vector<std::string> paths;
  for (const py::handle item : barriers) {
    // Each item is checked before a barrier file is opened, so a wrong type late in the list
    // leaves no barriers half applied.
    if (!isPath(item)) {
      throw py::type_error("barriers must be a path, a sequence of paths or None, not " +
                           py::repr(barriers).cast<std::string>());
    }
    // Iteration yields a bare handle, while pathArgument takes an object; borrowing adds a
    // reference of its own and leaves the item's owner unaffected.
    paths.push_back(pathArgument(py::reinterpret_borrow<py::object>(item)));
  }
  return paths;
}

// Puts the barriers onto `points`, placed at `geo`, after the friction, and
// mixes what they did into the grid's content hash.
void applyBarriersArgument(PointsFile& points, const GeoReference& geo, const std::vector<std::string>& paths,
                           const StepPrices& prices) {
  // The files go in one by one, so that readingFile tests the existence of the very file that
  // failed. The order matters, as a later file works on what the earlier ones left.
  for (const std::string& path : paths) {
    const std::uint64_t effect = readingFile(path, [&] { return applyBarriers(points, geo, {path}, prices, nullptr); });
    // Each round hashes the previous hash followed by this file's effect. For files a and b the
    // result is H(H(h0, a), b), so swapping two files with different effects changes the order of
    // what is hashed, and an empty list leaves the hash as it was.
    Fnv1a hash;
    hash.add(points.contentHash);
    hash.add(effect);
    points.contentHash = hash.value();
  }
}

// elevation and slope_factors, as the command line's --elevation and
// --slope-factors.
struct SlopeArguments {
  // None, a path, or, for from_array only, an array. The value is kept as a Python object until
  // the grid's shape is known, since an array is checked against it.
  py::object elevation;
  py::object slopeFactors;
};

// Puts the elevation (None, a path, or where `arrays` an array of the grid's
// shape indexed [y, x]) onto `points` after the friction and the barriers,
// priced by the slope factors at a path or Tobler's factor; `geo` places a
// raster grid (null for a points file or an array), each axis step
// `stepLength` long.
void applySlopeArguments(PointsFile& points, const GeoReference* geo, const SlopeArguments& given, double stepLength,
                         bool arrays) {
  // With neither argument the points keep their prices. slope_factors alone does not stop here: it
  // goes on to the grid reading below.
  if (given.elevation.is_none() && given.slopeFactors.is_none()) return;
  GridReading reading;
  // The convention and the corner rule are copied from the points, so this second reading agrees
  // with what was settled when they were read and given their friction. That is why the slope
  // comes after applyFrictionArgument.
  reading.angles = points.angles;
  reading.cornerCutting = points.cornerCutting;
  // The step length is the divisor of the grade: with steps of 10, a rise of 2 is a grade of 0.2
  // along an axis, and about 0.141 on a diagonal, whose step is 14.14 long.
  reading.cellSize = stepLength;
  if (!given.slopeFactors.is_none()) {
    if (!isPath(given.slopeFactors)) {
      throw py::type_error("slope_factors must be a path or None, not " +
                           py::repr(given.slopeFactors).cast<std::string>());
    }
    reading.slopeFactorsPath = pathArgument(given.slopeFactors);
  }
  // Also true when no elevation is given, so that slope_factors alone takes the file branch with
  // an empty elevation path.
  const bool path = given.elevation.is_none() || isPath(given.elevation);
  // A DataArray is refused even where arrays are allowed: the values are taken as [y, x] from the
  // south, and nothing here reorders its dimensions or flips its rows. The check is skipped for
  // paths and for constructors that take no array.
  if (!path &&
      (!arrays || py::module_::import("quorvane._xarray_input").attr("is_data_array")(given.elevation).cast<bool>())) {
    throw py::type_error(std::string("elevation must be a path") + (arrays ? " or an array indexed [y, x]" : "") +
                         " or None, not " + py::repr(given.elevation).cast<std::string>());
  }
  if (path && !given.elevation.is_none()) reading.elevationPath = pathArgument(given.elevation);
  std::vector<double> values;
  if (!path) {
    const auto array = Doubles::ensure(given.elevation);
    // As with friction, a null result means the value could not be converted, and the shape must
    // be (maxY + 1, maxX + 1) with no broadcasting of smaller arrays.
    if (!array || array.ndim() != 2 || array.shape(0) != points.maxY + 1 || array.shape(1) != points.maxX + 1) {
      throw py::value_error("elevation must be a path or a 2-D array of the grid's shape (" +
                            std::to_string(points.maxY + 1) + ", " + std::to_string(points.maxX + 1) + ")");
    }
    values.assign(array.data(), array.data() + array.size());
  }
  // Up to two files are read in this step, so readingFile, which knows one path, does not fit; the
  // handler below makes the same distinction for both.
  try {
    if (path) {
      applyGridReading(points, geo, reading, nullptr);
    } else {
      applyElevationValues(points, std::move(values), reading);
    }
  } catch (const InputError& e) {
    // The elevation is looked at first, then the slope factors. An empty name means the file was
    // not asked for, as with an elevation given as an array, and must not count as missing.
    for (const std::string& file : {reading.elevationPath, reading.slopeFactorsPath}) {
      if (!file.empty() && !pathExists(file)) throw FileMissing(e.what());
    }
    // Both files exist, so the fault lies in their content; the bare rethrow keeps the exception's
    // own type.
    throw;
  }
}

// cell_size and origin, as the command line's --cell-size and --origin.
GridReading placementArguments(const py::object& cellSize, const py::object& origin) {
  GridReading reading;
  const py::object real = py::module_::import("numbers").attr("Real");
  // NaN stands for "not a number at all", so the finiteness tests below refuse a wrong type and a
  // non-finite value with one message. Python's bool counts as a Real and is excluded by name, or
  // True would mean 1.
  const auto number = [&](const py::handle& value) {
    if (!py::isinstance(value, real) || py::isinstance<py::bool_>(value)) return std::nan("");
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  };
  // None leaves the field unset rather than storing 1, so later steps can tell a given cell size
  // from none and fall back on a transform's cell width.
  if (!cellSize.is_none()) {
    const double size = number(cellSize);
    // Infinity, NaN, zero and negative sizes stop here; the size later divides rises and
    // multiplies costs.
    if (!std::isfinite(size) || !(size > 0)) {
      throw py::value_error("cell_size must be a positive finite number or None, not " +
                            py::repr(cellSize).cast<std::string>());
    }
    reading.cellSize = size;
  }
  if (!origin.is_none()) {
    const bool pair = py::isinstance<py::sequence>(origin) && !py::isinstance<py::str>(origin) && py::len(origin) == 2;
    // Anything but a pair becomes two NaNs and so meets the same refusal as a pair with a bad
    // number. A two-character str has length 2 as well, which is why it is excluded above.
    const MapXY at = pair ? MapXY{number(origin[py::int_(0)]), number(origin[py::int_(1)])} : MapXY{NAN, NAN};
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
      throw py::value_error("origin must be two finite numbers (X0, Y0) or None, not " +
                            py::repr(origin).cast<std::string>());
    }
    reading.origin = at;
  }
  return reading;
}

// What a constructor is given beside the grid itself, its angles, friction and corner rule.
struct CostArguments {
  // At most one of prices and speeds may be other than None; pricesArgument enforces that when a
  // constructor unpacks this.
  py::object prices;
  py::object speeds;
  py::object barriers;
  SlopeArguments slope;
};

// Checks the arguments that need no grid first, then reads the points, and then applies friction,
// barriers and slope in that order, each on the result of the one before. An exception at any step
// leaves no grid behind, since the PythonGrid is made only in the last line.
std::unique_ptr<PythonGrid> fromPointsFile(const py::object& path, const std::string& angles,
                                           const py::object& friction, bool cornerCutting, const CostArguments& costs,
                                           GridReading placed) {
  const std::string name = pathArgument(path);
  const auto [chosen, timed] = pricesArgument(costs.prices, costs.speeds);
  const AngleConvention convention = conventionArgument(angles);
  const std::vector<std::string> barrierPaths = barriersArgument(costs.barriers);
  // Must be set before costUnitOf is asked, or speeds would be taken for ordinary prices and the
  // costs would not be in seconds.
  placed.timed = timed;
  // Worked out before the file is read: there is no georeference to consult, so speeds without a
  // cell size can fail without waiting for a long read.
  const double costUnit = costUnitOf(placed, nullptr, name);
  // The placement goes into the read itself, because x and y in the file are then map positions
  // and have to be turned into cell numbers. With a size of 10 and origin (0, 0), x = 30 is column
  // 3.
  PointsFile points = readingFile(name, [&] { return readPointsFile(name, nullptr, convention, placed.placement()); });
  // Where Python treats warnings as errors, either call throws and the construction ends here,
  // before friction or barriers are read.
  warnOfPlainAngles(points, kAnglesArgumentAdvice);
  warnOfStrayCodes(points);
  // Barriers need map positions even for a points file, so its lattice is expressed as a
  // georeference; the friction and slope steps are passed none.
  GeoReference geo = placementOf(points);
  applyFrictionArgument(points, nullptr, friction, cornerCutting, chosen);
  applyBarriersArgument(points, geo, barrierPaths, chosen);
  // Without a cell size the cells are one unit apart, so a rise of 0.5 between neighbours is a
  // grade of 0.5. The final false refuses arrays as elevation.
  applySlopeArguments(points, nullptr, costs.slope, placed.cellSize.value_or(1.0), false);
  // The georeference is moved only here, after its last use by the barriers.
  return std::make_unique<PythonGrid>(points, name, chosen, std::move(geo), costUnit);
}

// The cast to real numbers below would keep only the real parts, with no more than a warning.
void refuseComplex(const py::array& values, const char* what) {
  // A null array passes, leaving the caller's own check to report a value that could not be
  // converted. The kind 'c' is NumPy's letter for complex types of whatever width.
  if (values && values.dtype().kind() == 'c') {
    throw py::type_error(std::string(what) + " must hold real numbers, not " +
                         py::repr(values.dtype()).cast<std::string>());
  }
}

// The NoData value of an array of `type`, as its cells read once cast to
// double: a float32 -9999.9 is not the double -9999.9.
std::optional<double> noDataArgument(const py::object& noData, const py::dtype& type) {
  if (noData.is_none()) return std::nullopt;
  const py::object real = py::module_::import("numbers").attr("Real");
  // A bool is a Real to Python, so without the second test nodata=True would quietly block the
  // cells equal to 1.
  if (!py::isinstance(noData, real) || py::isinstance<py::bool_>(noData)) {
    throw py::type_error("nodata must be a number or None, not " + py::repr(noData).cast<std::string>());
  }
  const std::string shown =
      py::repr(noData).cast<std::string>() + " for an array of " + py::repr(type).cast<std::string>();
  const double given = py::float_(noData).cast<double>();
  if (type.kind() == 'f') {
    // The value makes the same trip as the cells, into the array's type and then to double. For
    // float32, -9999.9 becomes -9999.900390625, which is what such a cell holds after the cast, so
    // the exact comparison in pointsFromArray matches.
    const double held = py::float_(type.attr("type")(noData)).cast<double>();
    // A finite value that turns infinite cannot be held: 1e39 is too large for float32. A given
    // NaN or infinity goes through unchanged in kind.
    if (std::isfinite(given) && !std::isfinite(held)) throw py::value_error("nodata " + shown + " overflows its type");
    return held;
  }
  if (type.kind() == 'i' || type.kind() == 'u') {
    // A value no cell of this type can hold would never match: refused, not ignored.
    const py::object integral = py::module_::import("numbers").attr("Integral");
    // Accepts -32768 and also -32768.0, which is whole though a float, but refuses -9999.5.
    const bool whole = py::isinstance(noData, integral) || (std::isfinite(given) && given == std::trunc(given));
    const py::object limits = py::module_::import("numpy").attr("iinfo")(type);
    // The limits come from NumPy for the array's own type: for uint8 they are 0 and 255, so -1 is
    // refused there while an int16 array takes it.
    if (!whole || given < limits.attr("min").cast<double>() || given > limits.attr("max").cast<double>()) {
      throw py::value_error("nodata " + shown + " is not a value of its type, so no cell could match it");
    }
  }
  return given;
}

// What from_array is given beside the prices, the angles and the corner rule.
struct ArrayArguments {
  // Held by value and filled in the order array_parts returns its results; takeDataArray replaces
  // the whole set at once, so the later steps need not know which kind of array came in.
  py::object flows;
  py::object blocked;
  py::object friction;
  py::object noData;
  py::object transform;
  py::object crs;
};

// An xarray DataArray's values laid out [y, x] from the south-west, with its
// transform, coordinate system and NoData value (quorvane/_xarray_input.py);
// any other array as it is.
void takeDataArray(ArrayArguments& given) {
  const py::module_ reader = py::module_::import("quorvane._xarray_input");
  // A plain or masked array leaves here with its arguments unchanged; masks are dealt with later,
  // in arrayPoints.
  if (!reader.attr("is_data_array")(given.flows).cast<bool>()) return;
  const py::tuple parts =
      reader.attr("array_parts")(given.flows, given.blocked, given.friction, given.noData, given.transform, given.crs);
  // The six parts are taken by position, so this order must stay in step with both the fields of
  // ArrayArguments and the tuple the Python helper builds.
  given = ArrayArguments{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
}

// The open points of `flows` (a masked array's mask is rock, with the
// blocked mask if both are given).
PointsFile arrayPoints(py::object flows, py::object blockedArgument, AngleConvention convention,
                       const py::object& noData) {
  const py::module_ masked = py::module_::import("numpy.ma");
  if (py::isinstance(flows, masked.attr("MaskedArray"))) {
    // getmaskarray gives a full array of flags even when the masked array has no mask set, so the
    // union below always has an array to work on.
    const py::object mask = masked.attr("getmaskarray")(flows);
    blockedArgument =
        blockedArgument.is_none() ? mask : py::module_::import("numpy").attr("logical_or")(mask, blockedArgument);
    // Taking the bare data comes after the mask has been saved; from here on the masked cells are
    // known only through blockedArgument, whatever values lie beneath them.
    flows = masked.attr("getdata")(flows);
  }
  using Flags = py::array_t<bool, py::array::c_style | py::array::forcecast>;
  // Asked of the array in its original type, because after the conversion to double nothing would
  // show that it had been complex.
  refuseComplex(py::array::ensure(flows), "angles");
  if (!blockedArgument.is_none()) refuseComplex(py::array::ensure(blockedArgument), "blocked");
  // A contiguous row-major array of doubles, which lets the cells be handed on below as one span
  // with [y, x] at y * width + x.
  const auto angles = Doubles::ensure(flows);
  if (!angles || angles.ndim() != 2) throw py::value_error("angles must be a 2-D array indexed [y, x]");
  const auto height = static_cast<std::size_t>(angles.shape(0));
  const auto width = static_cast<std::size_t>(angles.shape(1));
  // A default array_t is an empty array, not a null one: the mask's absence is kept apart.
  std::optional<Flags> blocked;
  if (!blockedArgument.is_none()) {
    blocked = Flags::ensure(blockedArgument);
    // The shape must match exactly, since pointsFromArray uses one index for both spans; a shorter
    // mask would be read past its end.
    if (!*blocked || blocked->ndim() != 2 || blocked->shape(0) != angles.shape(0) ||
        blocked->shape(1) != angles.shape(1)) {
      throw py::value_error("blocked must be a boolean array of the same shape as angles");
    }
  }
  // An empty span tells pointsFromArray that there is no mask. The span only points into blocked,
  // which therefore has to live until the call below returns.
  const std::span<const bool> mask =
      blocked ? std::span<const bool>(blocked->data(), height * width) : std::span<const bool>();
  // The type is taken from flows and not from the converted angles, which are double in every
  // case; otherwise a float32 NoData value would be compared unrounded and miss its cells.
  const py::array given = py::array::ensure(flows);
  const std::optional<double> rockValue = noDataArgument(noData, given ? given.dtype() : py::dtype::of<double>());
  return pointsFromArray({angles.data(), height * width}, mask, height, width, convention, rockValue);
}

// Where an array's cells lie: by its transform, or (none given) on the
// lattice cell_size and origin make, which its points then name, as a
// points file's.
GeoReference arrayPlacement(PointsFile& points, const ArrayArguments& given, const GridReading& placed) {
  // Counts again from last positions: maxX = 4 is a width of 5.
  const std::int32_t width = points.maxX + 1;
  const std::int32_t height = points.maxY + 1;
  // A cell size or an origin alone is enough to choose the lattice. With a transform present this
  // branch is skipped, and cell_size then has no part in where the cells lie.
  if (given.transform.is_none() && (placed.cellSize || placed.origin)) {
    // Stored in the points so that the grid's queries later take and give map positions instead of
    // cell numbers.
    points.placement = placed.placement();
    // Called for the coordinate system alone: it turns crs into WKT and refuses an unknown one.
    // Its transform is discarded when geo is replaced below, so the WKT is set aside first and put
    // back afterwards.
    GeoReference geo = placementArgument(py::none(), given.crs, width, height);
    const std::string wkt = std::move(geo.projectionWkt);
    geo = placedGeoReference(width, height, points.placement);
    geo.projectionWkt = wkt;
    return geo;
  }
  // Reached with an origin only when a transform was given, as an origin without one took the
  // branch above. Two positions for the same cells would contradict each other.
  if (placed.origin) {
    throw py::value_error("origin places an array given no transform; this one's transform places it");
  }
  return placementArgument(given.transform, given.crs, width, height);
}

// Follows the order of fromPointsFile, with two differences: a DataArray is unpacked first, and
// the cost unit waits until the cells are placed. The arguments come by value because unpacking
// overwrites them.
std::unique_ptr<PythonGrid> fromArray(ArrayArguments given, const std::string& anglesName, bool cornerCutting,
                                      const CostArguments& costs, GridReading placed) {
  const auto [chosen, timed] = pricesArgument(costs.prices, costs.speeds);
  const AngleConvention convention = conventionArgument(anglesName);
  const std::vector<std::string> barrierPaths = barriersArgument(costs.barriers);
  placed.timed = timed;
  // Has to precede arrayPoints and arrayPlacement: it supplies the laid-out values to the one and
  // the transform and coordinate system to the other.
  takeDataArray(given);
  PointsFile points = arrayPoints(given.flows, given.blocked, convention, given.noData);
  // Needs the points for their extent and may write the lattice into them, so it stands between
  // building the points and using their placement.
  GeoReference geo = arrayPlacement(points, given, placed);
  warnOfPlainAngles(points, kArrayAnglesAdvice);
  warnOfStrayCodes(points);
  // No georeference is passed, though the array may have one; an array given as friction is
  // matched to the grid by its shape.
  applyFrictionArgument(points, nullptr, given.friction, cornerCutting, chosen);
  applyBarriersArgument(points, geo, barrierPaths, chosen);
  // Placed by a transform, the array's cells are as a raster's: a step as
  // long as a cell is wide in map units.
  applySlopeArguments(points, nullptr, costs.slope, placed.cellSize.value_or(std::fabs(geo.transform[1])), true);
  // Comes after the placement, because with speeds and no cell_size the cell's size in metres has
  // to be found from the georeference.
  const double costUnit = costUnitOf(placed, &geo, kArrayName);
  return std::make_unique<PythonGrid>(points, kArrayName, chosen, std::move(geo), costUnit);
}

#ifdef QUORVANE_WITH_GIS
// Takes the same steps as fromPointsFile, but the raster brings its own georeference, which goes
// to friction, barriers, slope and cost unit alike. There is no origin argument, as the raster
// already says where its cells lie.
std::unique_ptr<PythonGrid> fromRaster(const py::object& path, const std::string& angles, const py::object& friction,
                                       bool cornerCutting, const CostArguments& costs, const py::object& cellSize) {
  const std::string name = pathArgument(path);
  const auto [chosen, timed] = pricesArgument(costs.prices, costs.speeds);
  const AngleConvention convention = conventionArgument(angles);
  const std::vector<std::string> barrierPaths = barriersArgument(costs.barriers);
  // The cell size is checked here, before the raster is read; it prices the costs and does not
  // move the cells.
  GridReading placed = placementArguments(cellSize, py::none());
  placed.timed = timed;
  // Only the convention is set for this read. Friction, barriers and slope are added afterwards by
  // the helpers the other constructors use, so their order is the same for each kind of grid.
  GridReading reading;
  reading.angles = convention;
  GridInput input = readingFile(name, [&] { return readRasterInput(name, nullptr, reading); });
  warnOfPlainAngles(input.points, kAnglesArgumentAdvice);
  warnOfStrayCodes(input.points);
  applyFrictionArgument(input.points, &input.geo, friction, cornerCutting, chosen);
  applyBarriersArgument(input.points, input.geo, barrierPaths, chosen);
  // A given cell size wins over the transform's width. The absolute value is taken because a
  // transform's x step can be negative: -30 still means steps 30 long.
  applySlopeArguments(input.points, &input.geo, costs.slope,
                      placed.cellSize.value_or(std::fabs(input.geo.transform[1])), false);
  const double costUnit = costUnitOf(placed, &input.geo, name);
  // The name and georeference stay with the grid for its messages and properties; geo is moved
  // only now that the cost unit no longer needs it.
  return std::make_unique<PythonGrid>(input.points, name, chosen, std::move(input.geo), costUnit);
}
#endif

// Width comes before height here, the reverse of the shape property. A points file of 5 by 3 cells
// with 12 open reads "<quorvane.Grid mine.csv: 5 x 3 cells, 12 open points>".
std::string describe(const PythonGrid& grid) {
  const DenseGrid& dense = grid.grid();
  return "<quorvane.Grid " + grid.name() + ": " + std::to_string(dense.width()) + " x " +
         std::to_string(dense.height()) + " cells, " + std::to_string(dense.openPoints().size()) + " open points>";
}

// Grid.from_points_file's docstring, which tells of the arguments every constructor takes.
constexpr const char* kPointsFileDoc =
    R"(Reads a points file: a header line, then rows x,y,t.

prices: None for the standard step prices, or the axis-step prices
(with, across, against) the flow, as the command line's --prices takes them,
each above 0 and finite; a diagonal step costs the axis price times sqrt(2). Every
query of the grid uses them. The other constructors take it too.

Raises FileNotFoundError when the file does not exist and ValueError, naming
the file and line, when a row is malformed; the messages are the command
line's. Raises ValueError for prices that are not three such numbers.

angles: how t is written, as the command line's --angles: 'plain' (the
default: whole degrees, plain difference, 1 is rock), 'math' (degrees
counter-clockwise from +x), 'azimuth' (compass bearing, clockwise from
north, +y), 'd8' (codes 1 east .. 128 north-east; others warn), 'grass' (GRASS
r.watershed codes; 0 raises ValueError) or 'taudem' (TauDEM D8 codes); all but
plain classify a step by the true angle and take only NaN (and masked cells)
and values that are no code as rock.
friction: None, a path (a raster on the same grid, or a CSV x,y,f), or an
array of the grid's shape indexed [y, x]; a step costs its price times the
mean friction of its two cells; NaN and 0 or less are rock.
corner_cutting: False allows a diagonal step only between two open cells.
barriers: None, or a path or a sequence of paths, as the command line's
--barriers: vector layers (every cell a feature touches made rock, or its
friction multiplied by the feature's field friction) or CSV lists of cells
(x,y[,friction], or X,Y map points), applied in order after the friction.
The other constructors take all four.

cell_size, origin: as the command line's --cell-size and --origin: x and y
are map positions cell_size apart, cell (i, j) at (X0 + i * cell_size,
Y0 + j * cell_size) with origin (X0, Y0) (default (0, 0)). Every cost the
grid answers (and max_cost and escapeways' limit) is then in map units, each
cost in cells times cell_size, and the points its queries take and give
(open_points, routes, escapeways) are map positions on that lattice, as
float64; a point off it raises ValueError.

speeds: None, or the speeds (with, across, against) the flow in metres per
second, as the command line's --speeds, each above 0 and, with its
reciprocal, finite; not with prices (ValueError). Each step then costs the
seconds it takes, and every cost is in seconds: cells times S, the cell
size in metres, which cell_size gives (a points file needs it; without one
a raster's or an array's transform gives it, from its coordinate system in
metres and square cells, else ValueError with the command line's message).
elevation: None, or as the command line's --elevation a path (a raster on
the same grid, or a CSV x,y,z; a cell without one, NaN or NoData is rock),
or for from_array an array of the grid's shape indexed [y, x]: each step's
price is multiplied by Tobler's factor of its grade, the rise over the
step's length (cell_size, else a raster's or transform's cell width, else
1; times sqrt(2) on a diagonal). slope_factors: None, or a path, as
--slope-factors: a CSV grade,factor in place of Tobler's factor; it needs
an elevation (ValueError). The other constructors take all three.)";

// Grid.from_points_file.
void bindPointsFileConstructor(py::class_<PythonGrid>& grid) {
  // pybind11 pairs the names below with the lambda's parameters by position, so a new argument
  // must be added at the same place in both lists. The arguments after the path are keyword-only,
  // so callers do not depend on their order.
  grid.def_static(
      "from_points_file",
      [](const py::object& path, const py::object& prices, const std::string& angles, const py::object& friction,
         bool cornerCutting, const py::object& barriers, const py::object& cellSize, const py::object& origin,
         const py::object& speeds, const py::object& elevation, const py::object& slopeFactors) {
        // The flat Python arguments are grouped here; elevation and slope_factors fill the inner
        // SlopeArguments. cell_size and origin are checked while the call is being made, before a
        // file is opened.
        return fromPointsFile(path, angles, friction, cornerCutting,
                              CostArguments{prices, speeds, barriers, {elevation, slopeFactors}},
                              placementArguments(cellSize, origin));
      },
      py::arg("path"), py::kw_only(), py::arg("prices") = py::none(), py::arg("angles") = "plain",
      py::arg("friction") = py::none(), py::arg("corner_cutting") = true, py::arg("barriers") = py::none(),
      py::arg("cell_size") = py::none(), py::arg("origin") = py::none(), py::arg("speeds") = py::none(),
      py::arg("elevation") = py::none(), py::arg("slope_factors") = py::none(), kPointsFileDoc);
}

// Grid.from_array, which takes an xarray DataArray too.
void bindArrayConstructor(py::class_<PythonGrid>& grid) {
  // Unlike the other constructors it takes a second positional argument, blocked; the keyword-only
  // part starts after it. As above, the names must keep the order of the lambda's parameters.
  grid.def_static(
      "from_array",
      [](const py::object& flows, const py::object& blocked, const py::object& prices, const std::string& angles,
         const py::object& friction, bool cornerCutting, const py::object& noData, const py::object& transform,
         const py::object& crs, const py::object& barriers, const py::object& cellSize, const py::object& origin,
         const py::object& speeds, const py::object& elevation, const py::object& slopeFactors) {
        // The six array arguments travel together because a DataArray may supply several of them
        // at once, while the costs are grouped as for a points file.
        return fromArray(ArrayArguments{flows, blocked, friction, noData, transform, crs}, angles, cornerCutting,
                         CostArguments{prices, speeds, barriers, {elevation, slopeFactors}},
                         placementArguments(cellSize, origin));
      },
      py::arg("flows"), py::arg("blocked") = py::none(), py::kw_only(), py::arg("prices") = py::none(),
      py::arg("angles") = "plain", py::arg("friction") = py::none(), py::arg("corner_cutting") = true,
      py::arg("nodata") = py::none(), py::arg("transform") = py::none(), py::arg("crs") = py::none(),
      py::arg("barriers") = py::none(), py::arg("cell_size") = py::none(), py::arg("origin") = py::none(),
      py::arg("speeds") = py::none(), py::arg("elevation") = py::none(), py::arg("slope_factors") = py::none(),
      R"(Builds a grid from a 2-D array of flow angles in whole degrees.

flows is indexed [y, x] with row 0 at y = 0 (y grows upward), of integers or
floats (fractions are truncated toward zero). Rock is where the optional
boolean array `blocked` of the same shape is True, where an angle is NaN,
where it equals `nodata` (a number, compared in the array's own type), and
where it is 1 (the blocked value of a points file; under angles other than
'plain', 1 is a flow). A masked array's masked cells are rock. The open points are the
other cells from the bottom-left: y = 0 first, x increasing. prices as for
from_points_file. Complex arrays raise TypeError. Under 'plain', open cells
whose angle lies outside -135..180 or is not a multiple of 45 (a NoData
value such as -32768 not named by nodata, compass bearings) give a
UserWarning: they are compared by plain difference.

transform: GDAL's geotransform of the grid as a raster (see Grid.transform;
its row 0 is the array's last row), six finite numbers; None places cell
(x, y) at x..x+1, y..y+1 as for a points file, (0, 1, 0, height, 0, -1).
crs: the coordinate system, as WKT or any name GDAL reads ("EPSG:32633", a
PROJ string), kept as WKT; None or "" for none. An unknown one raises
ValueError naming it.
cell_size, origin: without a transform, as for from_points_file: the grid
lies on that lattice, which its queries' points name, and costs are in map
units. With a transform (or a DataArray's) cell_size prices the costs only,
as the command line's --cell-size on a raster, and origin raises ValueError.

flows may be an xarray DataArray of two dimensions x and y (in either
order; rioxarray's own when it is imported): its cells are laid out from
the south-west as above, rows flipped where y decreases (north-up) and
columns where x does, never mirrored; its transform comes from the x and y
coordinates (cell centres, evenly spaced) or rioxarray's rio.transform(), its
crs from rio.crs, attrs["crs"] or a spatial_ref coordinate's crs_wkt (crs
given wins), its nodata from rio.nodata or attrs["_FillValue"] (nodata given
wins). blocked and friction given as DataArrays of the same dimensions are
laid out with it; as plain arrays they are indexed as the grid is, [y, x]
from the south. A DataArray of more than two dimensions, without x and y, or
with unevenly spaced coordinates raises ValueError, as does a transform
given with one.)");
}

// The ways to build a grid.
void bindConstructors(py::class_<PythonGrid>& grid) {
  // Each constructor returns a unique_ptr, the holder py::class_ uses by default, so the new grid
  // passes into Python's ownership without a copy.
  bindPointsFileConstructor(grid);
  bindArrayConstructor(grid);
#ifdef QUORVANE_WITH_GIS
  // Exists only in a build with GIS support; otherwise Grid has no from_raster attribute and
  // calling it raises AttributeError. It offers no origin, since the raster is placed by its own
  // transform.
  grid.def_static(
      "from_raster",
      [](const py::object& path, const py::object& prices, const std::string& angles, const py::object& friction,
         bool cornerCutting, const py::object& barriers, const py::object& cellSize, const py::object& speeds,
         const py::object& elevation, const py::object& slopeFactors) {
        return fromRaster(path, angles, friction, cornerCutting,
                          CostArguments{prices, speeds, barriers, {elevation, slopeFactors}}, cellSize);
      },
      py::arg("path"), py::kw_only(), py::arg("prices") = py::none(), py::arg("angles") = "plain",
      py::arg("friction") = py::none(), py::arg("corner_cutting") = true, py::arg("barriers") = py::none(),
      py::arg("cell_size") = py::none(), py::arg("speeds") = py::none(), py::arg("elevation") = py::none(),
      py::arg("slope_factors") = py::none(),
      R"(Reads band 1 of a raster (a GeoTIFF or any raster GDAL reads) as flow angles.

Cell (x, y) is raster column x and row height - 1 - y. NoData, NaN and the
value 1 are rock. The grid keeps the raster's geotransform and coordinate
system (Grid.transform, Grid.crs). Raises FileNotFoundError or ValueError as
the command line reports them. prices and barriers (placed by the raster's
georeference) as for from_points_file.)");
#endif
}

// What a grid says of itself.
void bindProperties(py::class_<PythonGrid>& grid) {
  // Rows first, as NumPy shapes are: a grid 5 wide and 3 high gives (3, 5).
  grid.def_property_readonly(
      "shape", [](const PythonGrid& g) { return py::make_tuple(g.grid().height(), g.grid().width()); },
      "(height, width): the shape of the arrays surface() returns, max y + 1 by max x + 1.");
  // Read back from the prices in use, not from the argument: a grid built with speeds (2, 1, 0.5)
  // shows their reciprocals (0.5, 1, 2).
  grid.def_property_readonly(
      "prices",
      [](const PythonGrid& g) {
        const StepPrices& p = g.prices();
        return py::make_tuple(p.axis(StepClass::kAlong), p.axis(StepClass::kAcross), p.axis(StepClass::kAgainst));
      },
      "(with, across, against): the axis-step prices every query uses; a diagonal costs each times sqrt(2).");
  grid.def_property_readonly(
      "transform", [](const PythonGrid& g) { return transformTuple(g.geo()); },
      R"(GDAL's geotransform (t0, ..., t5) of the grid as a raster, whose rows run top-down.

Raster row r is the arrays' row height - 1 - r, so the centre of cell
(x, y), array entry [y, x], lies at column c = x + 0.5, row r = height - 1 -
y + 0.5: map X = t0 + c * t1 + r * t2, map Y = t3 + c * t4 + r * t5. A
raster's own; for a points file, and an array given none, (0, 1, 0, height,
0, -1): cell (x, y) covers x..x+1, y..y+1. write_raster writes with it.)");
  grid.def_property_readonly(
      "crs", [](const PythonGrid& g) { return g.geo().projectionWkt; },
      "The coordinate system as WKT: a raster's own, from_array's crs; \"\" when there is none.");
  // Python also uses the length for truth, so a grid without open points counts as false in a
  // condition; code testing for a missing grid should compare with None.
  grid.def(
      "__len__", [](const PythonGrid& g) { return g.grid().openPoints().size(); }, "The number of open points.");
  grid.def("__repr__", &describe);
  // Positions in this array are the indices that other answers refer to when targets is None, so
  // its order is part of the interface.
  grid.def("open_points", &openPointsArray,
           R"(The open points as an (N, 2) int64 array of (x, y), in the grid's order.

That order is the rows and columns of costs() when neither sources nor
targets is given, and of the command line's results file.)");
}

// What a grid answers between many points: cost matrices and nearest targets.
void bindMatrixQueries(py::class_<PythonGrid>& grid) {
  // The defaults are evaluated once, when the module is loaded, so numpy is imported at that time.
  // dtype is a NumPy type object and not a name, and is handed on to costMatrix as it is.
  grid.def("costs", &costMatrix, py::arg("sources") = py::none(), py::arg("targets") = py::none(), py::kw_only(),
           py::arg("max_cost") = py::none(), py::arg("threads") = 0u,
           py::arg("dtype") = py::module_::import("numpy").attr("float64"), py::arg("progress") = py::none(),
           R"(The least-cost matrix: entry [i, j] is the cost from sources[i] to targets[j].

sources and targets are (k, 2) arrays or sequences of open points (x, y);
None means every open point in order. A point's cost to itself is 0;
unreachable pairs, and with max_cost those dearer than it, are +inf. The
numbers are those of the command line's results for the same question, to
the last bit. With far fewer targets than sources (2 * targets < sources)
both sweep once from each target instead of once from each source; a cost
summed from that end may differ from a sweep per source's in the last bits.

max_cost: a real number from 0 up, as the command line's --max-cost; a
negative one raises ValueError, anything else but None TypeError.

threads: worker threads, 0 for one per CPU this process may use. dtype: numpy.float64
or numpy.float32. progress: called now and then with the fraction done.

The interpreter is released while the workers run; Ctrl-C raises
KeyboardInterrupt within moments. A matrix larger than the memory available
raises MemoryError, naming its size, before anything is allocated. A point
that is not open raises ValueError.)");

  // k may be given by position and has no default. The -1 and +inf at the end of a short row are
  // the filling that CostRows::nearest writes.
  grid.def("nearest", &nearestTargets, py::arg("k"), py::arg("sources") = py::none(), py::arg("targets") = py::none(),
           py::kw_only(), py::arg("threads") = 0u, py::arg("progress") = py::none(),
           R"(Each source's k cheapest targets: (indices, costs), both of shape (sources, k).

indices[i] are positions in targets (open-point indices when targets is
None), cheapest first, ties in target order; the source itself and
unreachable targets are never among them. Rows with fewer than k reachable
targets end in index -1 and cost +inf. sources, targets, threads and progress
are as for costs(); with far fewer targets than sources both sweep from the
targets here too, as the command line's --nearest does.)");

  // Hidden from the manual: the plan costs() and nearest() follow, which the
  // tests hold against the command line's for the same question.
  grid.def("_matrix_plan", &matrixPlanTuple, py::arg("sources") = py::none(), py::arg("targets") = py::none(),
           py::kw_only(), py::arg("max_cost") = py::none(), py::arg("k") = 0, py::arg("threads") = 0u);
}

// What a grid answers by one sweep: a route and a surface.
void bindSweepQueries(py::class_<PythonGrid>& grid) {
  // Both points are required, and the order counts: a step is priced by its direction against the
  // flow, so the route from b to a can cost something else.
  grid.def("route", &routeBetween, py::arg("a"), py::arg("b"),
           R"(The least-cost route from open point a to open point b: (cost, points).

points is an (m, 2) int64 array of the cells from a to b inclusive, as the
command line's route command prints them. When b cannot be reached the cost
is +inf and points is empty. Of several equally cheap routes it is the one
that the backlinks of surface(a, backlink=True) trace back from b.)");

  // limit may follow by position, as no keyword-only mark stands before it. It is in the grid's
  // units and only affects the status: a pair marked "over" still has its routes and costs in the
  // table.
  grid.def("escapeways", &escapewaysTable, py::arg("places"), py::arg("refuges"), py::arg("limit") = py::none(),
           R"(Each place's two routes of least total cost to two different refuges that
share no cell but the place, as the command line's escapeways command finds them.

places and refuges are (k, 2) arrays or sequences of open points. Returns a
dict of one entry per place in their order: x, y; refuge1, cost1, refuge2,
cost2 (the refuges' indices into refuges and the routes' costs, the cheaper
first; -1 and +inf for no route); status, a list of "ok", "one" (no second
route shares no cell with the first but the place), "none" (no refuge can be
reached) or "over" (with limit, a route dearer than it); route1 and route2,
lists of (m, 2) int64 arrays of each route's cells, the place first.)");

  grid.def(
      "surface",
      [](PythonGrid& self, const py::object& starts, const std::string& direction, bool allocation, bool backlink,
         const py::object& maxCost, const py::object& stopAt) {
        // The query is filled by position, so the order of these values has to match the fields of
        // SurfaceQuery; two of them are bools, and swapping them would compile without complaint.
        return surfaceOf(self, SurfaceQuery{starts, direction, allocation, backlink, maxCost, stopAt});
      },
      py::arg("starts"), py::kw_only(), py::arg("direction") = "from", py::arg("allocation") = false,
      py::arg("backlink") = false, py::arg("max_cost") = py::none(), py::arg("stop_at") = py::none(),
      R"(The least costs from the nearest of starts to every cell (direction="from"),
or from every cell to the cheapest of them (direction="to"), as a float64
array of shape self.shape.

starts is one open point (x, y) or a (k, 2) array or sequence of them.
Indexed [y, x]; +inf on rock, on unreached cells and, with max_cost (as for
costs()), on cells dearer than it. With stop_at (one point or several), the
sweep ends once they are all settled: every cell no dearer than the dearest
of them has its cost, the rest +inf.

With backlink=True and/or allocation=True returns a tuple: the costs, then
the backlinks, then the allocation, those asked for in that order.
backlinks is a uint8 array whose entry is an index d (0..7) into the
module's NEIGHBOUR_OFFSETS (DX, DY): from a start, the step entering the
cell on a least-cost route, from (x - DX[d], y - DY[d]); toward targets,
the first step out of the cell, to (x + DX[d], y + DY[d]). 255 for the
starts, rock and unreached cells. allocation is an int32 array of the index
into starts of the start the backlinks lead to (toward targets: the first
listed of the equally cheapest); -1 where none.)");
}

#ifdef QUORVANE_WITH_GIS
// What a grid writes.
void bindOutput(py::class_<PythonGrid>& grid) {
  // nodata=None is a request for the default of the array's type, not for a file without NoData:
  // floats get -1 and integers none.
  grid.def("write_raster", &writeRaster, py::arg("path"), py::arg("values"), py::kw_only(),
           py::arg("nodata") = py::none(), py::arg("compress") = "none",
           R"(Writes an array over the grid as a GeoTIFF with the grid's transform and crs.

values: indexed [y, x] as surface() returns them, of the grid's shape
(another raises ValueError naming both); the file's top row is the array's
last. Integer and float arrays are written in their own type (int8 as
Int16, float16 as Float32); others raise TypeError. nodata: the NoData value
declared; None means -1 for floats (what the surface command writes, so
write_raster(path, surface(start)) is its cost raster cell for cell; a
finite -1 then raises ValueError) and none for integers. Infinite and NaN
floats and a masked array's masked cells are written as it. compress:
'none', 'deflate' or 'zstd', as the command line's --compress.

The file is written whole and then renamed over path: a failure leaves path
as it was and raises OSError naming it.)");
}
#endif

}  // namespace

// Registers the class and then adds its members group by group; the groups do not depend on one
// another's order, but each needs the class object made here.
void bindGrid(py::module_& module) {
  py::class_<PythonGrid> grid(module, "Grid", R"(A mine grid: its cells' flow angles and its open points.

Build one with Grid.from_points_file, Grid.from_array or (with GDAL built in)
Grid.from_raster. Cells are (x, y) with x to the right and y upward; arrays
over the grid are indexed [y, x]. Queries may run from several Python threads
at once; each releases the interpreter while it works.)");
  // No __init__ is bound, so Grid() raises TypeError in Python and the static constructors are the
  // way to get one.
  bindConstructors(grid);
  bindProperties(grid);
  bindMatrixQueries(grid);
  bindSweepQueries(grid);
#ifdef QUORVANE_WITH_GIS
  // Compiled under the same switch as from_raster and the include of raster_output.hpp; the three
  // have to stay together, or a build without GIS would refer to names it does not have.
  bindOutput(grid);
#endif
}

}  // namespace quorvane::python
