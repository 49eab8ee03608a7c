// costs, nearest, route and surface: arguments checked, arrays sized and
// refused before allocation when too large, work done without the GIL.
#include "python/grid_queries.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "python/cost_rows.hpp"
#include "python/matrix_size.hpp"
#include "python/parallel_rows.hpp"
#include "python/point_arguments.hpp"
#include "python/surface.hpp"
#include "search/batch_costs.hpp"
#include "search/route_search.hpp"
#include "system/memory.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

// max_cost as the command line's --max-cost takes it: a number from 0 up,
// where None (or +inf) is no limit.
double costLimit(const py::object& maxCost) {
  if (maxCost.is_none()) return std::numeric_limits<double>::infinity();
  const auto refuse = [&maxCost] {
    return py::type_error("max_cost must be a real number or None, not " + py::repr(maxCost).cast<std::string>());
  };
  // NumPy's complex numbers convert to float with a warning, dropping the imaginary part.
  const py::module_ numbers = py::module_::import("numbers");
  const bool complexScalar =
      py::isinstance(maxCost, numbers.attr("Complex")) && !py::isinstance(maxCost, numbers.attr("Real"));
  const bool complexArray = py::isinstance<py::array>(maxCost) && maxCost.cast<py::array>().dtype().kind() == 'c';
  if (complexScalar || complexArray) throw refuse();
  double limit = 0;
  try {
    limit = maxCost.cast<double>();
  } catch (const py::cast_error&) {
    throw refuse();
  }
  if (std::isnan(limit)) throw py::value_error("max_cost must be a number, not NaN");
  if (limit < 0) throw py::value_error("max_cost must not be negative, not " + py::repr(maxCost).cast<std::string>());
  return limit;
}

// Open-point index of a source or target given by row.
std::size_t pick(const std::optional<std::vector<std::size_t>>& chosen, std::size_t i) {
  return chosen ? (*chosen)[i] : i;
}

// The model of one question: all the open points or the chosen ones as
// targets. Built on a worker, Ctrl-C watched meanwhile: on a large grid the
// step graph takes a while.
std::unique_ptr<CostModel> questionModel(const PythonGrid& grid, std::optional<std::vector<std::size_t>> targets,
                                         double maxCost, std::size_t nearest) {
  CostQuestion question = targets ? CostQuestion{std::move(*targets)} : CostQuestion::allPairs(grid.grid());
  question.maxCost = maxCost;
  question.nearest = nearest;
  if (StepGraph::buildsQuickly(grid.grid())) {
    const py::gil_scoped_release release;
    return std::make_unique<CostModel>(grid.grid(), Engine::kFast, std::move(question), grid.prices());
  }
  std::unique_ptr<CostModel> model;
  runWatched([&](const std::atomic<bool>& stop) {
    model = std::make_unique<CostModel>(grid.grid(), Engine::kFast, std::move(question), grid.prices(), &stop);
  });
  return model;
}

py::array pointsArray(const std::vector<Point>& points) {
  py::array_t<std::int64_t> array({static_cast<py::ssize_t>(points.size()), py::ssize_t{2}});
  auto view = array.mutable_unchecked<2>();
  for (std::size_t i = 0; i < points.size(); ++i) {
    view(static_cast<py::ssize_t>(i), 0) = points[i].x;
    view(static_cast<py::ssize_t>(i), 1) = points[i].y;
  }
  return array;
}

}  // namespace

py::array openPointsArray(const PythonGrid& grid) { return pointsArray(grid.grid().openPoints()); }

py::array costMatrix(PythonGrid& grid, const py::object& sources, const py::object& targets, const py::object& maxCost,
                     unsigned threads, const py::object& dtype, const py::object& progress) {
  const auto rows = openIndicesArgument(grid, sources, "sources");
  const auto columns = openIndicesArgument(grid, targets, "targets");
  const std::size_t open = grid.grid().openPoints().size();
  const std::size_t S = rows ? rows->size() : open;
  const std::size_t T = columns ? columns->size() : open;
  const double limit = costLimit(maxCost);
  const py::dtype type = py::dtype::from_args(dtype);
  const bool single = type.kind() == 'f' && type.itemsize() == sizeof(float);
  if (!single && !(type.kind() == 'f' && type.itemsize() == sizeof(double))) {
    throw py::value_error("dtype must be float64 or float32, not " + py::repr(type).cast<std::string>());
  }
  requireMatrixFits(S, T, single ? sizeof(float) : sizeof(double), single ? "float32" : "float64", memoryAvailable());

  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(S), static_cast<py::ssize_t>(T)};
  py::array result = single ? py::array(py::array_t<float>(shape)) : py::array(py::array_t<double>(shape));
  void* data = result.mutable_data();
  const auto model = questionModel(grid, columns, limit, 0);
  std::vector<std::size_t> sourceOf(S);
  for (std::size_t i = 0; i < S; ++i) sourceOf[i] = pick(rows, i);
  // A job is a batch of sources that are neighbours, or one source. Jobs go
  // over `order` (row positions), `perJob` at a time, in the order `jobs` gives.
  const bool batched = CostRows::batchesPay(model->question(), S, threads);
  const std::size_t perJob = batched ? CostRows::kBatch : 1;
  std::vector<std::size_t> order(S);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (batched) order = batchOrder(*model, sourceOf);
  const std::size_t jobCount = (S + perJob - 1) / perJob;
  std::vector<std::size_t> jobs(jobCount);
  std::iota(jobs.begin(), jobs.end(), std::size_t{0});
  if (batched) jobs = spreadBatches(jobCount);
  runRows(
      jobs.size(), threads,
      [&](const std::atomic<bool>& stop) -> RowJob {
        auto engine = std::make_shared<CostRows>(*model);
        auto buffer = std::make_shared<std::vector<double>>(single ? perJob * T : 0);
        return [&, engine, buffer, stopFlag = &stop](std::size_t job) {
          const std::size_t first = jobs[job] * perJob;
          const std::size_t count = std::min(perJob, S - first);
          std::array<std::size_t, CostRows::kBatch> jobSources{};
          std::array<std::span<double>, CostRows::kBatch> out{};
          for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = order[first + k];
            jobSources[k] = sourceOf[i];
            out[k] = single ? std::span<double>(buffer->data() + k * T, T)
                            : std::span<double>(static_cast<double*>(data) + i * T, T);
          }
          const bool done = batched ? engine->costs({jobSources.data(), count}, {out.data(), count}, *stopFlag)
                                    : engine->row(jobSources[0], out[0], *stopFlag);
          if (!done || !single) return;  // stopped: the call raises, and the matrix is dropped
          for (std::size_t k = 0; k < count; ++k) {
            float* row = static_cast<float*>(data) + order[first + k] * T;
            for (std::size_t j = 0; j < T; ++j) row[j] = static_cast<float>(out[k][j]);
          }
        };
      },
      progress);
  return result;
}

py::tuple nearestTargets(PythonGrid& grid, long k, const py::object& sources, const py::object& targets,
                         unsigned threads, const py::object& progress) {
  if (k < 0) throw py::value_error("k must not be negative, not " + std::to_string(k));
  const auto rows = openIndicesArgument(grid, sources, "sources");
  const auto columns = openIndicesArgument(grid, targets, "targets");
  const std::size_t open = grid.grid().openPoints().size();
  const std::size_t S = rows ? rows->size() : open;
  const auto K = static_cast<std::size_t>(k);
  requireMatrixFits(S, K, sizeof(std::int64_t) + sizeof(double), "int64 index and float64 cost", memoryAvailable());

  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(S), static_cast<py::ssize_t>(K)};
  py::array_t<std::int64_t> indices(shape);
  py::array_t<double> costs(shape);
  std::int64_t* indexData = indices.mutable_data();
  double* costData = costs.mutable_data();
  if (K == 0) return py::make_tuple(indices, costs);  // nothing to search for
  const auto model = questionModel(grid, columns, std::numeric_limits<double>::infinity(), K);
  runRows(
      S, threads,
      [&](const std::atomic<bool>& stop) -> RowJob {
        auto engine = std::make_shared<CostRows>(*model);
        return [&, engine, stopFlag = &stop](std::size_t i) {
          engine->nearest(pick(rows, i), {indexData + i * K, K}, {costData + i * K, K}, *stopFlag);
        };
      },
      progress);
  return py::make_tuple(indices, costs);
}

py::tuple routeBetween(PythonGrid& grid, const py::object& a, const py::object& b) {
  const Point from = pointArgument(a, "a");
  const Point to = pointArgument(b, "b");
  const std::size_t index = grid.openIndex(from);  // the command line's message for a point that is not open
  grid.openIndex(to);
  const StepGraph& graph = grid.stepGraph();
  SearchResult route;
  {
    const py::gil_scoped_release release;
    route = findRoute(grid.grid(), graph, from, grid.grid().openAngles()[index], to);
  }
  const double cost = route.path.empty() ? std::numeric_limits<double>::infinity() : route.cost;
  return py::make_tuple(cost, pointsArray(route.path));
}

py::object surfaceFrom(PythonGrid& grid, const py::object& source, const py::object& maxCost, bool backlink) {
  const Point from = pointArgument(source, "start");
  const std::size_t index = grid.openIndex(from);
  const double limit = costLimit(maxCost);
  const DenseGrid& dense = grid.grid();
  requireMatrixFits(dense.height(), dense.width(), sizeof(double) + (backlink ? 1 : 0),
                    backlink ? "float64 cost and uint8 backlink" : "float64", memoryAvailable());
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(dense.height()),
                                       static_cast<py::ssize_t>(dense.width())};
  py::array_t<double> costs(shape);
  py::array_t<std::uint8_t> links(backlink ? shape : std::vector<py::ssize_t>{0, 0});
  const StepGraph& graph = grid.stepGraph();
  {
    const py::gil_scoped_release release;
    costSurface(dense, graph, from, dense.openAngles()[index], limit, {costs.mutable_data(), dense.cellCount()},
                {links.mutable_data(), backlink ? dense.cellCount() : 0});
  }
  if (!backlink) return costs;
  return py::make_tuple(costs, links);
}

}  // namespace quorvane::python
