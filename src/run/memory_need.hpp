// The memory a run, a route, a surface or a picture needs, worked out from
// the points before the large tables are allocated, so that a grid too large
// for the machine ends with one line saying so instead of an abort part way.
// Each estimate counts the workers the run actually starts, the form its
// answer takes and the way it sweeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/cell_grid.hpp"
#include "grid/points_file.hpp"
#include "search/cell_rules.hpp"

namespace quorvane {

struct GridSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t openCells = 0;  // at most: the rows listed, or every cell
  std::uint64_t cells() const { return width * height; }
};
GridSize gridSizeOf(const PointsFile& points);
// A grid's cells as read, every cell counted open.
GridSize gridSizeOf(const CellGrid& cells);

// The workers a run of `pieces` independent pieces of work starts when asked
// for `requested` (-j; 0 for one per hardware thread): never more than there
// are pieces.
unsigned workersFor(unsigned requested, std::uint64_t pieces);

// The blocks an all-pairs run of one source at a time on `workers` workers
// keeps ahead of its writer, whose longest block takes `longestBlockBytes`:
// as many as fit in the waiting blocks' budget, from two to sixteen per
// worker.
std::size_t sourceWindow(std::uint64_t longestBlockBytes, unsigned workers);

// The blocks a batched all-pairs run on `workers` workers keeps ahead of
// its writer, whose longest block takes `longestBlockBytes`: a whole number
// of batches, as many as fit in the waiting blocks' budget, at least one
// (and on several workers, one per worker and one more, so that none waits
// for room while the writer waits for another's batch), and no more than
// two per worker or the four regrouped at once on one worker.
std::size_t batchedWindow(std::uint64_t longestBlockBytes, unsigned workers);

// An all-pairs run as the estimate sees it.
struct AllPairsShape {
  GridSize size;
  std::uint64_t sources = 0;  // this run's
  std::uint64_t targets = 0;
  // The most bytes one source's answer block takes in the answer's form.
  std::uint64_t blockBytes = 0;
  unsigned threads = 0;  // as asked for (-j)
  // Sources handed to the search in batches (BatchCosts), each worker
  // holding a batch's labels.
  bool batched = false;
  // A friction read onto the grid: a double a cell, as read and in the grid.
  bool friction = false;
};

// Estimates, in bytes, rounded up rather than down.
// The run's plan, built with the grid before the question's check: each open
// point's columns of text, and the lists of sources and targets (the whole
// job's and this run's slice).
std::uint64_t answerPlanNeed(const AllPairsShape& shape);
// Before the grid is read into its tables: the grid (with `friction`, its
// friction too) and one sweep, which every run needs whatever its question.
std::uint64_t gridRunNeed(const GridSize& size, bool friction);
// A run by one sweep per source.
std::uint64_t sourceSweepsNeed(const AllPairsShape& shape);
// A run by one sweep per target (ColumnCosts): the step graph and its
// reversal, two sweeps per worker, and every cost of sources x targets.
std::uint64_t targetSweepsNeed(const AllPairsShape& shape);
// Whether a run the way it may go either way (SweepOrigin::kAuto, and the
// Python module's costs) sweeps from its targets: where that pays
// (targetSweepsPay) and their matrix of costs fits in memory. The one
// decision both make.
// `held`: the bytes of the need the process holds already (heldBytes).
bool sweepsFromTargetsChosen(const AllPairsShape& shape, std::size_t nearest, std::uint64_t held);
// The search's own tables beside a grid already built and the answer's
// arrays: the step graph and each worker's sweep and row of costs, or swept
// from the targets, the graph and its reversal, two sweeps per worker and
// every cost. For the Python module, whose grid is built before a question.
std::uint64_t searchNeed(const AllPairsShape& shape, bool fromTargets);

// A route's one sweep: over a raster's cells as read (with `friction`, one
// read onto them), over a DenseGrid's cells (with a friction, one more
// double a cell in the grid and in the sweep), or over the graph of the kept
// moves (with `friction`, on a friction read onto the grid).
enum class RouteGrid { kRasterCells, kListedCells, kListedFrictionCells, kMoveGraph };
std::uint64_t routeNeed(const GridSize& size, RouteGrid grid, bool friction = false);
// The sweep a route or surface over a DenseGrid read by `rules` takes.
RouteGrid listedRouteGrid(const StepRules& rules);

// A cost surface: the cell sweep over a raster's cells as read or over a
// points file's DenseGrid, or (a friction, the corner rule) the step
// graph's sweep over the DenseGrid; and per cell the cost (`costBytes`, 4
// for float32 values written) and, asked for, the backlink and allocation.
struct SurfaceShape {
  GridSize size;
  RouteGrid grid = RouteGrid::kRasterCells;
  bool backlink = false;
  bool allocation = false;
  // A friction raster read beside the grid (4 bytes a cell).
  bool friction = false;
};
std::uint64_t surfaceNeed(const SurfaceShape& shape);
// The same beside a DenseGrid already built, and without the answer's own
// arrays (the cost, backlink and allocation handed back).
std::uint64_t surfaceWorkNeed(const SurfaceShape& shape);

// A sweep toward the targets over every cell, and the routes walked from it.
std::uint64_t escapeRoutesNeed(const GridSize& size);
// A picture of a grid and, `withCosts`, the costs from a source (by one cell
// sweep) and the route walked back over them; `friction`, with one read;
// `raster`, the grid read from a raster by the GIS module.
struct PictureShape {
  GridSize size;
  bool withCosts = false;
  bool friction = false;
  bool raster = false;
};
std::uint64_t pictureNeed(const PictureShape& shape);
// A picture of the costs toward targets and the escape routes over them.
std::uint64_t escapePictureNeed(const GridSize& size);

// What of an estimate the process already holds when it checks: the
// program (and with `gis`, the GIS module, loaded to read or write a
// raster), and the points read, or a raster's cells read; with `grid`, the
// DenseGrid built from them and, with `friction`, its friction too.
struct HeldTables {
  bool gis = false;
  bool rasterCells = false;
  bool grid = false;
  bool friction = false;
};
std::uint64_t heldBytes(const GridSize& size, HeldTables held);

// Throws InputError "FILE: needs about 4.2 GB for a 16384 x 16384 grid, more
// than the 1.0 GB this process can have" when `need` is beyond what the
// machine and the process's limits allow: the memory still available, and
// the `held` bytes of the need the process holds already. `what`, when
// given, follows the grid: " and the costs of 40 sources to 3 targets".
// With QUORVANE_PRINT_MEMORY_NEED set in the environment, first writes
// "quorvane: memory need N bytes" on standard error: tests compare the
// estimate with the peak the program reaches.
void requireMemory(std::uint64_t need, std::uint64_t held, const GridSize& size, const std::string& pointsPath,
                   const std::string& what = "");
// The same refusal, unannounced: a first check on the grid alone, before
// the question's own sizes are known.
void requireMemoryQuietly(std::uint64_t need, std::uint64_t held, const GridSize& size, const std::string& pointsPath);

// The same line for an allocation that failed all the same.
std::string outOfMemoryMessage(std::uint64_t need, const GridSize& size, const std::string& pointsPath);

}  // namespace quorvane
