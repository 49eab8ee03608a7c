// Grid.escapeways: the points read, the pairs found by the run's service
// without the GIL, and the table's columns built.
#include "python/escapeway_table.hpp"

#include <pybind11/numpy.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "python/point_arguments.hpp"
#include "run/escapeways_job.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

// Turns the two point arguments into cells, has escapewaysOn pair the routes with the interpreter
// released, then fills one table entry per place. Costs stay in cells while the limit is compared
// and are scaled to the grid's units only for the columns shown.
std::vector<Point> openPointsOf(PythonGrid& grid, const py::object& value, const char* what) {
  if (value.is_none()) throw py::value_error(std::string(what) + " must be given");
  const auto indices = openIndicesArgument(grid, value, what);
  std::vector<Point> points;
  points.reserve(indices->size());
  for (const std::size_t index : *indices) points.push_back(grid.grid().openPoints()[index]);
  return points;
}

}  // namespace

py::dict escapewaysTable(PythonGrid& grid, const py::object& places, const py::object& refuges,
                         const py::object& limit) {
  // Python objects are read here, while the GIL is still held; the search then works on plain C++
  // vectors.
  const std::vector<Point> from = openPointsOf(grid, places, "places");
  const std::vector<Point> to = openPointsOf(grid, refuges, "refuges");
  if (to.empty()) throw py::value_error("refuges must name at least one open point");
  // The limit in the grid's units, the routes' costs in cells until shown.
  const std::optional<double> dearest =
      limit.is_none() ? std::nullopt : std::optional(limit.cast<double>() / grid.costUnit());
  std::vector<EscapewayPair> pairs;
  {
    // The release lasts only for this block, as the columns below are Python objects; pairs is
    // declared outside so that it outlives it.
    const py::gil_scoped_release release;
    pairs = escapewaysOn(grid.grid(), from, to, grid.prices());
  }
  const auto n = static_cast<py::ssize_t>(pairs.size());
  const py::array placed = pointsArray(grid, from);
  py::array_t<std::int64_t> refuge1(n), refuge2(n);
  py::array_t<double> cost1(n), cost2(n);
  py::list status, route1, route2;
  for (py::ssize_t k = 0; k < n; ++k) {
    const EscapewayPair& pair = pairs[static_cast<std::size_t>(k)];
    refuge1.mutable_at(k) = pair.first.refuge;
    refuge2.mutable_at(k) = pair.second.refuge;
    // A copy is scaled, so the pair keeps its costs in cells for the status test below. With a
    // cost unit of 10, a limit of 200 is 20 there, and a route of 15 cells shows as 150.
    double costs[2] = {pair.first.cost, pair.second.cost};
    scaleCosts(grid, costs);
    cost1.mutable_at(k) = costs[0];
    cost2.mutable_at(k) = costs[1];
    status.append(escapewayStatusName(escapewayStatusOf(pair, dearest)));
    route1.append(pointsArray(grid, pair.first.cells));
    route2.append(pointsArray(grid, pair.second.cells));
  }
  py::dict table;
  const py::object contiguous = py::module_::import("numpy").attr("ascontiguousarray");
  const py::slice all{py::none(), py::none(), py::none()};
  // A column cut from the two-column array steps over the other one; the copy gives x its own
  // contiguous memory.
  table["x"] = contiguous(placed[py::make_tuple(all, 0)]);
  table["y"] = contiguous(placed[py::make_tuple(all, 1)]);
  table["refuge1"] = refuge1;
  table["cost1"] = cost1;
  table["refuge2"] = refuge2;
  table["cost2"] = cost2;
  table["status"] = status;
  table["route1"] = route1;
  table["route2"] = route2;
  return table;
}

}  // namespace quorvane::python
