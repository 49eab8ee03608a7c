// runSurfaceJob: the surface's grid read into cells or a DenseGrid, its
// points, the sweep, and the rasters written as one set.
#include "run/surface_job.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "grid/cell.hpp"
#include "grid/cell_grid.hpp"
#include "grid/dense_grid.hpp"
#include "results/atomic_file.hpp"
#include "results/output_target.hpp"
#include "run/grid_input.hpp"
#include "run/grid_reading.hpp"
#include "run/memory_need.hpp"
#include "run/read_cells.hpp"
#include "search/cell_rules.hpp"
#include "search/cost_surface.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// The rectangle a surface is computed on: a raster's cells as read, or a
// points file's DenseGrid (which also knows which points the file lists, to
// name them in errors).
struct SurfaceGrid {
  CellGrid raster;
  // The raster's friction, taken from it and held once (the sweep reads it
  // in place), and how its steps are priced.
  CellFriction friction;
  StepRules rules;
  std::optional<DenseGrid> listed;
  GeoReference geo;

  SurfaceCells cells() const {
    if (listed) return SurfaceCells::of(listed->cells());
    return SurfaceCells{raster.values, static_cast<std::size_t>(raster.width),
                        CellRules{rules, friction.values, friction.single, true}};
  }
};

// The grid, read with the observer's stop flag while it waits or reads. A
// raster is read straight into its cells under any reading: a surface needs
// no list of its open points, and its friction is held once. Before the
// grid's tables, a friction and the sweep are built, the memory they and the
// rasters asked for need is checked (`wanted` says which are asked for).
SurfaceGrid readSurfaceGrid(const std::string& path, GridReading reading, SurfaceShape wanted,
                            SweepObserver& observer) {
  const ObservedWait wait(observer);
  SurfaceGrid grid;
  // A points file: before a friction is read onto its points.
  const RouteGrid listed = listedRouteGrid(reading.stepRules());
  reading.checkMemory = [&](const PointsFile& points) {
    wanted.size = gridSizeOf(points);
    wanted.grid = listed;
    requireMemory(surfaceNeed(wanted), heldBytes(wanted.size, {.gis = true}), wanted.size, path);
  };
  reading.checkCells = [&](const CellGrid& cells) {
    wanted.size = gridSizeOf(cells);
    wanted.grid = RouteGrid::kRasterCells;
    requireMemory(surfaceNeed(wanted), heldBytes(wanted.size, {.gis = true, .rasterCells = true}), wanted.size, path);
  };
  GridCells input = readGridCells(path, wait.stop(), reading);
  if (input.raster && !cellSweepCovers(CellRules::of(*input.raster).rules)) {
    // Slopes: priced move by move by the step graph, over the cells as a grid.
    grid.geo = input.raster->geo;
    grid.listed.emplace(std::move(*input.raster));
  } else if (input.raster) {
    grid.raster = std::move(*input.raster);
    grid.rules = CellRules::of(grid.raster).rules;
    grid.friction = takePaddedFriction(grid.raster);
    grid.geo = grid.raster.geo;
  } else {
    grid.listed.emplace(input.listed->points);
    grid.geo = std::move(input.listed->geo);
  }
  if (wait.stopped()) throw Interrupted("interrupted while reading the grid; nothing was computed or written");
  return grid;
}

// The points `given` names for `option` (each a point, or a file of them),
// each an open cell inside the rectangle the rasters cover, in the option's
// order, a file's points in its order; `role` names one in errors.
std::vector<Point> openCellsIn(const SurfaceGrid& grid, const SurfaceJob& job, const std::vector<std::string>& given,
                               const char* option, const char* role, SweepObserver& observer) {
  const PointsGrid onGrid{grid.geo, grid.cells().values,
                          grid.listed ? grid.listed->cells().placement : CellPlacement{}};
  const ObservedWait wait(observer);
  std::vector<Point> cells;
  for (const std::string& text : given) {
    const PointsGiven points{text, option, job.form, job.input, role};
    for (const ListedCell& listed : readCells(points, onGrid, wait.stop())) cells.push_back(listed.cell);
  }
  if (wait.stopped()) {
    throw Interrupted(std::string("interrupted while reading ") + option + "; nothing was computed or written");
  }
  return cells;
}

// The open cells of the rectangle, which the progress counts settled.
std::uint64_t openCellCount(const SurfaceGrid& grid) {
  if (grid.listed) return grid.listed->openPoints().size();
  return static_cast<std::uint64_t>(std::count_if(grid.raster.values.begin(), grid.raster.values.end(),
                                                  [](std::int32_t value) { return value != kBlockedCell; }));
}

// Every finite cost in map units, `unit` a cell.
void scaleCosts(std::vector<double>& costs, double unit) {
  for (double& cost : costs) {
    if (cost > 0 && cost != std::numeric_limits<double>::infinity()) cost *= unit;
  }
}

// The rasters asked for, in the order they are written and put in place.
std::vector<NamedOutput> surfaceOutputs(const SurfaceJob& job) {
  std::vector<NamedOutput> outputs{{job.costPath, "cost raster"}};
  if (!job.backlinkPath.empty()) outputs.push_back({job.backlinkPath, "backlink raster"});
  if (!job.allocationPath.empty()) outputs.push_back({job.allocationPath, "allocation raster"});
  return outputs;
}

// Each raster to a temporary, then all put in place together: a failure or
// a signal never leaves one raster of this run beside another's.
void writeRasters(const GisSupport& gis, const SurfaceJob& job, const GeoReference& geo, const CostSurface& surface) {
  OutputSet set;
  gis.writeCostRaster(set.add(job.costPath, "cost raster"), geo, surface.cost, job.costForm);
  if (!job.backlinkPath.empty()) {
    gis.writeByteRaster(set.add(job.backlinkPath, "backlink raster"), geo, surface.backlink);
  }
  if (!job.allocationPath.empty()) {
    gis.writeAllocationRaster(set.add(job.allocationPath, "allocation raster"), geo, surface.allocation);
  }
  set.commit();
}

}  // namespace

SurfaceOutcome runSurfaceJob(const GisSupport& gis, const SurfaceJob& job, SweepObserver& observer) {
  // Before any work, so that a mistyped folder of a later raster neither
  // costs the sweep nor leaves the rasters before it written: each output
  // checked against the inputs and locked, the set of them for this run alone.
  std::vector<std::string> inputs{job.input};
  if (!job.reading.frictionPath.empty()) inputs.push_back(job.reading.frictionPath);
  inputs.insert(inputs.end(), job.reading.barrierPaths.begin(), job.reading.barrierPaths.end());
  const OutputGuard guard(surfaceOutputs(job), inputs);
  SurfaceShape wanted;
  wanted.backlink = !job.backlinkPath.empty();
  wanted.allocation = !job.allocationPath.empty();
  wanted.friction = job.reading.mayHaveFriction();
  SurfaceGrid grid = readSurfaceGrid(job.input, job.reading, wanted, observer);
  const std::vector<Point> sources = job.to.empty() ? openCellsIn(grid, job, job.from, "--from", "source", observer)
                                                    : openCellsIn(grid, job, job.to, "--to", "target", observer);
  SurfaceParts parts;
  parts.backlink = wanted.backlink;
  parts.allocation = wanted.allocation;
  parts.threads = 0;
  parts.direction = job.to.empty() ? SweepDirection::kFromSources : SweepDirection::kToTargets;
  parts.stopAt = openCellsIn(grid, job, job.stopAt, "--stop-at", "stop cell", observer);
  // Costs in map units: swept in cells, each multiplied by the cell size
  // once (exact for a power of two), the limit divided by it.
  const double unit = costUnitOf(job.reading, grid.listed ? nullptr : &grid.geo, job.input);
  const double maxCost = job.maxCost / unit;
  CostSurface surface = [&] {
    const ObservedSweep sweep(observer, openCellCount(grid), grid.cells().values.size());
    parts.progress = sweep.progress();
    // A grid read otherwise than the standard way is priced by its own
    // rules, and a DenseGrid's engine picked by cellSweepCovers.
    return !grid.listed ? computeCostSurface(grid.cells(), sources, job.reading.prices, maxCost, parts)
                        : surfaceOnGrid(*grid.listed, sources, job.reading.prices, maxCost, parts);
  }();
  if (unit != 1) scaleCosts(surface.cost, unit);
  // The cells are not needed for writing.
  const GeoReference geo = std::move(grid.geo);
  grid = SurfaceGrid();
  writeRasters(gis, job, geo, surface);
  return SurfaceOutcome{sources.size(), parts.stopAt.size(), surfaceOutputs(job).size()};
}

CostSurface surfaceOnGrid(const DenseGrid& grid, std::span<const Point> starts, const StepPrices& prices,
                          double maxCost, const SurfaceParts& parts) {
  // One start may lie outside the rectangle; inside, the same surface as of
  // a list of one. The cell sweep wherever it covers the grid's rules.
  if (starts.size() == 1) return computeCostSurfaceFrom(grid, starts.front(), prices, maxCost, parts);
  return computeCostSurface(grid, starts, prices, maxCost, parts);
}

}  // namespace quorvane
