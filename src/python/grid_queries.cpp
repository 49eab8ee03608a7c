// costs, nearest, route and surface: arguments checked, arrays sized and
// refused before allocation when too large, work done without the GIL.
#include "python/grid_queries.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "python/matrix_size.hpp"
#include "python/point_arguments.hpp"
#include "python/released_rows.hpp"
#include "run/cost_rows.hpp"
#include "run/matrix_plan.hpp"
#include "run/memory_need.hpp"
#include "run/route_job.hpp"
#include "run/surface_job.hpp"
#include "run/worker_pool.hpp"
#include "system/memory.hpp"

namespace py = pybind11;

namespace quorvane::python {
namespace {

constexpr double kUnreachable = CostRows::kNoCost;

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
  if (CostModel::buildsQuickly(grid.grid())) {
    const py::gil_scoped_release release;
    return std::make_unique<CostModel>(grid.grid(), Engine::kFast, std::move(question), grid.prices());
  }
  std::unique_ptr<CostModel> model;
  runReleased([&](const std::atomic<bool>& stop) {
    model = std::make_unique<CostModel>(grid.grid(), Engine::kFast, std::move(question), grid.prices(), &stop);
  });
  return model;
}

// Sources whose rows the workers answer at a time once the targets' sweeps
// are done.
constexpr std::size_t kRowsPerJob = 1024;

GridSize sizeOf(const DenseGrid& grid) { return GridSize{grid.width(), grid.height(), grid.openPoints().size()}; }

// A question of S sources and T targets asked for on `threads` workers, as
// the plan sees it.
MatrixQuestion questionOf(const PythonGrid& grid, std::size_t S, std::size_t T, double maxCost, std::size_t nearest,
                          unsigned threads) {
  MatrixQuestion question;
  question.size = sizeOf(grid.grid());
  question.nodes = grid.grid().openPoints().size();
  question.sources = S;
  question.targets = T;
  question.nearest = nearest;
  question.cutOff = maxCost < kUnreachable;
  question.threads = threads;
  return question;
}

// What the memory estimate counts beside the question: the grid built
// already, and the one worker every query runs on. The workers beyond the
// first start only as far as the system lets them (runRows): counting more
// would refuse a query that fits.
MatrixRoom roomOf(const MatrixQuestion& question) {
  MatrixRoom room;
  room.held = heldBytes(question.size, {.grid = true});
  room.countedThreads = 1;
  return room;
}

// What one worker does with a source's answered row (row[j] its answer for
// target j): made once per worker, on that worker's thread.
using RowTake = std::function<void(std::size_t i, std::span<double> row)>;
using RowTakeFactory = std::function<RowTake()>;

// The rows of `model`'s question from `sourceOf` by one sweep per target
// (`workers` of them sweeping), then each row answered (`noAnswer` where
// there is none) and handed to a worker's RowTake.
void sweepFromTargets(const CostModel& model, const std::vector<std::size_t>& sourceOf, double noAnswer,
                      unsigned workers, unsigned threads, const py::object& progress, const RowTakeFactory& makeTake) {
  const std::size_t S = sourceOf.size();
  const std::size_t T = model.question().targets.size();
  std::unique_ptr<ColumnCosts> sweeps;
  std::vector<double> values;
  {
    const py::gil_scoped_release release;
    sweeps = std::make_unique<ColumnCosts>(model, sourceOf);
    values.resize(S * T);
  }
  const MatrixRows columns(values.data(), S, T, false, MatrixRows::Layout::kColumns);
  runRowsReleased(
      T, workers,
      [&](const std::atomic<bool>& stop) -> RowJob {
        auto column = std::make_shared<ColumnCosts::Worker>(*sweeps);
        return [&, column, stopFlag = &stop](std::size_t j) { column->column(j, columns.column(j), *stopFlag); };
      },
      progress);
  runRowsReleased((S + kRowsPerJob - 1) / kRowsPerJob, threads,
                  [&](const std::atomic<bool>& stop) -> RowJob {
                    auto column = std::make_shared<ColumnCosts::Worker>(*sweeps);
                    auto row = std::make_shared<std::vector<double>>(T);
                    auto take = std::make_shared<RowTake>(makeTake());
                    return [&, column, row, take, stopFlag = &stop](std::size_t job) {
                      for (std::size_t i = job * kRowsPerJob; i < std::min(S, (job + 1) * kRowsPerJob); ++i) {
                        columns.get(i, *row);
                        if (!column->answerRow(i, *row, *stopFlag, noAnswer)) return;  // the call raises
                        (*take)(i, *row);
                      }
                    };
                  },
                  py::none());
}

// The matrix (rows of T, doubles or floats at `data`) of `model`'s question
// from `sourceOf`, by one sweep per target.
void costsByTargets(const PythonGrid& grid, const CostModel& model, const std::vector<std::size_t>& sourceOf,
                    void* data, bool single, const MatrixPlan& plan, unsigned threads, const py::object& progress) {
  const MatrixRows matrix(data, sourceOf.size(), model.question().targets.size(), single, MatrixRows::Layout::kRows);
  sweepFromTargets(model, sourceOf, kUnreachable, plan.workers, threads, progress, [&]() -> RowTake {
    return [&matrix, &grid](std::size_t i, std::span<double> row) {
      scaleCosts(grid, row);  // before a float32 row is rounded, as the command line's
      matrix.put(i, row);
    };
  });
}

// The matrix (rows of T, doubles or floats at `data`) of `model`'s question
// from `sourceOf`, by one sweep per source or a batch of them at a time.
void costsBySources(const PythonGrid& grid, const CostModel& model, const std::vector<std::size_t>& sourceOf,
                    void* data, bool single, const MatrixPlan& plan, const py::object& progress) {
  const std::size_t S = sourceOf.size();
  const std::size_t T = model.question().targets.size();
  // A job is a batch of sources that are neighbours, or one source. Jobs go
  // over `order` (row positions), `perJob` at a time, in the order `jobs` gives.
  const bool batched = plan.batched;
  const std::size_t perJob = batched ? CostRows::kBatch : 1;
  std::vector<std::size_t> order(S);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (batched) order = batchOrder(model, sourceOf);
  const std::size_t jobCount = (S + perJob - 1) / perJob;
  std::vector<std::size_t> jobs(jobCount);
  std::iota(jobs.begin(), jobs.end(), std::size_t{0});
  if (batched) jobs = spreadBatches(jobCount);
  const MatrixRows matrix(data, S, T, single, MatrixRows::Layout::kRows);
  const std::shared_ptr<BatchTrial> trial = makeBatchTrial();  // the workers' one trial of batches against sweeps
  runRowsReleased(
      jobs.size(), plan.workers,
      [&](const std::atomic<bool>& stop) -> RowJob {
        auto engine = std::make_shared<CostRows>(model, trial);
        auto buffer = std::make_shared<std::vector<double>>(single ? perJob * T : 0);
        return [&, engine, buffer, stopFlag = &stop](std::size_t job) {
          const std::size_t first = jobs[job] * perJob;
          const std::size_t count = std::min(perJob, S - first);
          std::array<std::size_t, CostRows::kBatch> jobSources{};
          std::array<std::span<double>, CostRows::kBatch> out{};
          for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = order[first + k];
            jobSources[k] = sourceOf[i];
            out[k] = single ? std::span<double>(buffer->data() + k * T, T) : matrix.row(i);
          }
          const bool done = batched ? engine->costs({jobSources.data(), count}, {out.data(), count}, *stopFlag)
                                    : engine->row(jobSources[0], out[0], *stopFlag);
          if (!done) return;  // stopped: the call raises, and the matrix is dropped
          for (std::size_t k = 0; k < count; ++k) {
            scaleCosts(grid, out[k]);  // before a float32 row is rounded, as the command line's
            if (single) matrix.put(order[first + k], out[k]);
          }
        };
      },
      progress);
}

// Each source's K nearest targets (indices and costs, K per source), as
// CostRows::nearest() gives them, by one sweep per target.
void nearestByTargets(const CostModel& model, const std::vector<std::size_t>& sourceOf, std::int64_t* indexData,
                      double* costData, const MatrixPlan& plan, unsigned threads, const py::object& progress) {
  const std::size_t K = model.question().nearest;
  // -1, as BlockCosts gives an unanswered pair, for the choice of the nearest.
  sweepFromTargets(model, sourceOf, -1.0, plan.workers, threads, progress, [&]() -> RowTake {
    auto chosen = std::make_shared<std::vector<std::size_t>>();
    return [&, K, chosen](std::size_t i, std::span<double> row) {
      CostRows::nearestOfRow(model, row, sourceOf[i], {indexData + i * K, K}, {costData + i * K, K}, *chosen);
    };
  });
}

}  // namespace

py::array openPointsArray(const PythonGrid& grid) { return pointsArray(grid, grid.grid().openPoints()); }

MatrixPlan matrixPlanOf(const PythonGrid& grid, std::size_t S, std::size_t T, double maxCost, std::size_t nearest,
                        unsigned threads) {
  const MatrixQuestion question = questionOf(grid, S, T, maxCost, nearest, threads);
  return planMatrix(question, roomOf(question));
}

py::tuple matrixPlanTuple(PythonGrid& grid, const py::object& sources, const py::object& targets,
                          const py::object& maxCost, long k, unsigned threads) {
  const auto rows = openIndicesArgument(grid, sources, "sources");
  const auto columns = openIndicesArgument(grid, targets, "targets");
  const std::size_t open = grid.grid().openPoints().size();
  const MatrixPlan plan =
      matrixPlanOf(grid, rows ? rows->size() : open, columns ? columns->size() : open,
                   costLimit(maxCost) / grid.costUnit(), static_cast<std::size_t>(std::max(k, 0L)), threads);
  return py::make_tuple(plan.fromTargets ? "targets" : "sources", plan.batched, plan.workers);
}

py::array costMatrix(PythonGrid& grid, const py::object& sources, const py::object& targets, const py::object& maxCost,
                     unsigned threads, const py::object& dtype, const py::object& progress) {
  const auto rows = openIndicesArgument(grid, sources, "sources");
  const auto columns = openIndicesArgument(grid, targets, "targets");
  const std::size_t open = grid.grid().openPoints().size();
  const std::size_t S = rows ? rows->size() : open;
  const std::size_t T = columns ? columns->size() : open;
  // The sweeps price in cells: the limit in the grid's units divided by its cost unit.
  const double limit = costLimit(maxCost) / grid.costUnit();
  const py::dtype type = py::dtype::from_args(dtype);
  const bool single = type.kind() == 'f' && type.itemsize() == sizeof(float);
  if (!single && !(type.kind() == 'f' && type.itemsize() == sizeof(double))) {
    throw py::value_error("dtype must be float64 or float32, not " + py::repr(type).cast<std::string>());
  }
  // Swept and shared out as the command line's run of the same question.
  const MatrixQuestion question = questionOf(grid, S, T, limit, 0, threads);
  const MatrixPlan plan = matrixPlanOf(grid, S, T, limit, 0, threads);
  requireMatrixFits(S, T, single ? sizeof(float) : sizeof(double), single ? "float32" : "float64", memoryAvailable(),
                    searchNeed(shapeOf(question, roomOf(question), plan), plan.fromTargets));

  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(S), static_cast<py::ssize_t>(T)};
  py::array result = single ? py::array(py::array_t<float>(shape)) : py::array(py::array_t<double>(shape));
  void* data = result.mutable_data();
  const auto model = questionModel(grid, columns, limit, 0);
  std::vector<std::size_t> sourceOf(S);
  for (std::size_t i = 0; i < S; ++i) sourceOf[i] = pick(rows, i);
  if (plan.fromTargets) {
    costsByTargets(grid, *model, sourceOf, data, single, plan, threads, progress);
    return result;
  }
  costsBySources(grid, *model, sourceOf, data, single, plan, progress);
  return result;
}

py::tuple nearestTargets(PythonGrid& grid, long k, const py::object& sources, const py::object& targets,
                         unsigned threads, const py::object& progress) {
  if (k < 0) throw py::value_error("k must not be negative, not " + std::to_string(k));
  const auto rows = openIndicesArgument(grid, sources, "sources");
  const auto columns = openIndicesArgument(grid, targets, "targets");
  const std::size_t open = grid.grid().openPoints().size();
  const std::size_t S = rows ? rows->size() : open;
  const std::size_t T = columns ? columns->size() : open;
  const auto K = static_cast<std::size_t>(k);
  // One sweep per source, each stopped once its nearest are known, or one
  // per target, as the command line's run of the same question.
  const MatrixQuestion question = questionOf(grid, S, T, kUnreachable, K, threads);
  const MatrixPlan plan = matrixPlanOf(grid, S, T, kUnreachable, K, threads);
  requireMatrixFits(S, K, sizeof(std::int64_t) + sizeof(double), "int64 index and float64 cost", memoryAvailable(),
                    K == 0 ? 0 : searchNeed(shapeOf(question, roomOf(question), plan), plan.fromTargets));

  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(S), static_cast<py::ssize_t>(K)};
  py::array_t<std::int64_t> indices(shape);
  py::array_t<double> costs(shape);
  std::int64_t* indexData = indices.mutable_data();
  double* costData = costs.mutable_data();
  if (K == 0) return py::make_tuple(indices, costs);  // nothing to search for
  const auto model = questionModel(grid, columns, std::numeric_limits<double>::infinity(), K);
  if (plan.fromTargets) {
    std::vector<std::size_t> sourceOf(S);
    for (std::size_t i = 0; i < S; ++i) sourceOf[i] = pick(rows, i);
    nearestByTargets(*model, sourceOf, indexData, costData, plan, threads, progress);
    scaleCosts(grid, {costData, S * K});
    return py::make_tuple(indices, costs);
  }
  runRowsReleased(
      S, plan.workers,
      [&](const std::atomic<bool>& stop) -> RowJob {
        auto engine = std::make_shared<CostRows>(*model);
        return [&, engine, stopFlag = &stop](std::size_t i) {
          engine->nearest(pick(rows, i), {indexData + i * K, K}, {costData + i * K, K}, *stopFlag);
        };
      },
      progress);
  scaleCosts(grid, {costData, S * K});
  return py::make_tuple(indices, costs);
}

py::tuple routeBetween(PythonGrid& grid, const py::object& a, const py::object& b) {
  const Point from = pointArgument(grid, a, "a");
  const Point to = pointArgument(grid, b, "b");
  grid.openIndex(from);  // the command line's message for a point that is not open
  grid.openIndex(to);
  SearchResult route;
  {
    // The route command's search over a points file's grid.
    const py::gil_scoped_release release;
    route = routeOnGrid(grid.grid(), from, to, grid.prices());
  }
  const double cost = route.path.empty() ? std::numeric_limits<double>::infinity() : route.cost;
  double scaled[1] = {cost};
  scaleCosts(grid, scaled);
  return py::make_tuple(scaled[0], pointsArray(grid, route.path));
}

namespace {

// The starts surface() takes: one point (x, y), or a (k, 2) array or
// sequence of them; each an open point.
std::vector<Point> startsArgument(PythonGrid& grid, const py::object& value, const char* what) {
  try {
    const Point one = pointArgument(grid, value, what);
    grid.openIndex(one);
    return {one};
  } catch (const py::value_error&) {
    // Not a single pair: a list of them.
  }
  const auto indices = openIndicesArgument(grid, value, what);
  if (!indices || indices->empty()) {
    throw py::value_error(std::string(what) + " must name at least one open point");
  }
  std::vector<Point> points;
  points.reserve(indices->size());
  for (const std::size_t i : *indices) points.push_back(grid.grid().openPoints()[i]);
  return points;
}

SweepDirection directionArgument(const std::string& direction) {
  if (direction == "from") return SweepDirection::kFromSources;
  if (direction == "to") return SweepDirection::kToTargets;
  throw py::value_error("direction must be \"from\" or \"to\", not \"" + direction + "\"");
}

template <typename T>
py::array_t<T> gridArray(const DenseGrid& dense, const std::vector<T>& values) {
  py::array_t<T> array({static_cast<py::ssize_t>(dense.height()), static_cast<py::ssize_t>(dense.width())});
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// The surface of one start outside the rectangle (a listed point with a
// negative coordinate, which can be left but never entered): its costs and,
// asked for, its backlinks, those of the cells it enters first pointing at it.
py::object surfaceFromOutside(PythonGrid& grid, Point from, double limit, bool backlink) {
  const DenseGrid& dense = grid.grid();
  SurfaceParts parts;
  parts.backlink = backlink;
  parts.allocation = false;
  CostSurface surface;
  {
    const py::gil_scoped_release release;
    surface = surfaceOnGrid(dense, {&from, 1}, grid.prices(), limit, parts);
    scaleCosts(grid, surface.cost);
  }
  py::array costs = gridArray(dense, surface.cost);
  if (!backlink) return costs;
  return py::make_tuple(costs, gridArray(dense, surface.backlink));
}

}  // namespace

py::object surfaceOf(PythonGrid& grid, const SurfaceQuery& query) {
  const std::vector<Point> starts = startsArgument(grid, query.starts, "starts");
  const std::vector<Point> stopAt =
      query.stopAt.is_none() ? std::vector<Point>{} : startsArgument(grid, query.stopAt, "stop_at");
  const SweepDirection direction = directionArgument(query.direction);
  const double limit = costLimit(query.maxCost) / grid.costUnit();
  const DenseGrid& dense = grid.grid();
  const bool outside = std::any_of(starts.begin(), starts.end(), [&](Point p) { return !dense.inside(p); });
  if (outside) {
    if (starts.size() == 1 && direction == SweepDirection::kFromSources && !query.allocation && stopAt.empty()) {
      const SurfaceShape sweep{sizeOf(dense), listedRouteGrid(CellRules::of(dense).rules), query.backlink, false,
                               false};
      requireMatrixFits(dense.height(), dense.width(), sizeof(double) + (query.backlink ? 1 : 0),
                        query.backlink ? "float64 cost and uint8 backlink" : "float64", memoryAvailable(),
                        surfaceWorkNeed(sweep));
      return surfaceFromOutside(grid, starts.front(), limit, query.backlink);
    }
    throw py::value_error(
        "a start outside the rectangle (a negative coordinate) takes only surface(start) from one start, "
        "without direction=\"to\", allocation or stop_at");
  }
  const std::size_t itemSize = sizeof(double) + (query.backlink ? 1 : 0) + (query.allocation ? 4 : 0);
  const SurfaceShape sweep{sizeOf(dense), listedRouteGrid(CellRules::of(dense).rules), query.backlink, query.allocation,
                           false};
  requireMatrixFits(dense.height(), dense.width(), itemSize, "float64 cost, uint8 backlink and int32 allocation",
                    memoryAvailable(), surfaceWorkNeed(sweep));
  SurfaceParts parts;
  parts.backlink = query.backlink;
  parts.allocation = query.allocation;
  parts.direction = direction;
  parts.stopAt = stopAt;
  CostSurface surface;
  {
    const py::gil_scoped_release release;
    surface = surfaceOnGrid(dense, starts, grid.prices(), limit, parts);
    scaleCosts(grid, surface.cost);
  }
  py::array costs = gridArray(dense, surface.cost);
  if (!query.backlink && !query.allocation) return costs;
  py::list parts_out;
  parts_out.append(costs);
  if (query.backlink) parts_out.append(gridArray(dense, surface.backlink));
  if (query.allocation) parts_out.append(gridArray(dense, surface.allocation));
  return py::tuple(parts_out);
}

}  // namespace quorvane::python
