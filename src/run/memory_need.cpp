// Memory estimates from the sizes of the tables each computation builds.
#include "run/memory_need.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "search/batch_costs.hpp"
#include "search/target_sweeps.hpp"
#include "system/error_types.hpp"
#include "system/memory.hpp"
#include "system/shown_text.hpp"
#include "system/thread_room.hpp"
#include "system/threads.hpp"

namespace quorvane {
namespace {

// Per cell of the rectangle: its value and, while the grid is built, the
// first row naming it (4 + 4), and the graph's node index (4).
constexpr std::uint64_t kPerCell = 12;
// Per open cell: the points file's row, kept while the run lasts (x, y, t).
constexpr std::uint64_t kPerListedRow = 12;
// Per open cell: the graph's node, first move and up to eight packed moves.
constexpr std::uint64_t kPerGraphNode = 4 + 4 + 8 * 8;
// Per open cell and per sweep: label, settled order, bucket links.
constexpr std::uint64_t kPerSweepNode = 8 + 4 + 4 + 8;
// Per open cell and per route: its flag as the target, and its place on the
// route, which at worst winds through every open cell.
constexpr std::uint64_t kPerRouteNode = 1 + 8;
// Sources a batch of the batch search holds labels for.
constexpr std::uint64_t kBatchSources = BatchCosts::kBatch;
// What the blocks waiting to be written may take in a batched run before
// the window of blocks ahead of the writer shrinks.
constexpr std::uint64_t kWaitingBatchedBlocks = std::uint64_t{64} << 20;
// One source at a time, each worker may be this many blocks ahead of the
// writer at the least, as far as the waiting blocks' budget allows, and
// at the most. Sources of a few tens of microseconds each come faster
// than the writer takes them in bursts: with two each, fifteen workers
// spent most of a run waiting on each other for room.
constexpr std::uint64_t kLeastSourceWindow = 2;
constexpr std::uint64_t kMostSourceWindow = 16;
// Up to this many sources, in plan order, are regrouped into batches of
// sources near each other in the step graph (batchOrder): the batch sweep
// then ends in fewer passes (on the drift network, 128 take about 40% less
// processor time than batches in plan order). Each of them may wait as an
// encoded block for the writer, whose buffer is touched for the first time,
// so more would cost about as much as it gains.
constexpr std::uint64_t kRegroupedSources = 4 * kBatchSources;

// The program itself, its libraries and the standard streams' buffers.
constexpr std::uint64_t kProgram = std::uint64_t{8} << 20;
// The GIS module and GDAL's drivers and caches, loaded to read or write a
// raster.
constexpr std::uint64_t kGisModule = std::uint64_t{48} << 20;

std::uint64_t gridNeed(const GridSize& size) {
  return kProgram + size.cells() * kPerCell + size.openCells * (kPerListedRow + kPerGraphNode);
}

// A friction, held as read and again by the grid, a double a cell each.
std::uint64_t frictionNeed(const GridSize& size, bool friction) {
  return friction ? size.cells() * 2 * sizeof(double) : 0;
}

// With a friction, a step graph's own price of each move and slot, a double
// each: eight moves at most, since with a friction a detour may replace none
// (and steps spread beyond the normal doubles leave none out), and its four
// slots. The queue's own entries are the same whichever its shape: a heap
// holds those the buckets would (kPerSweepNode).
std::uint64_t graphPricesNeed(const GridSize& size, bool friction) {
  constexpr std::uint64_t kMovesAndSlots = 8 + 4;  // the graph's four slots (its kSlots)
  return friction ? size.openCells * kMovesAndSlots * sizeof(double) : 0;
}

}  // namespace

GridSize gridSizeOf(const PointsFile& points) {
  GridSize size;
  size.width = static_cast<std::uint64_t>(points.maxX) + 1;
  size.height = static_cast<std::uint64_t>(points.maxY) + 1;
  size.openCells = std::min<std::uint64_t>(points.rows.size(), size.cells());
  return size;
}

GridSize gridSizeOf(const CellGrid& cells) {
  return GridSize{static_cast<std::uint64_t>(cells.width), static_cast<std::uint64_t>(cells.height),
                  cells.values.size()};
}

std::size_t sourceWindow(std::uint64_t longestBlockBytes, unsigned workers) {
  const std::uint64_t affordable = kWaitingBatchedBlocks / std::max<std::uint64_t>(1, longestBlockBytes);
  const std::uint64_t many = std::max<std::uint64_t>(workers, 1);
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(affordable, kLeastSourceWindow * many, kMostSourceWindow * many));
}

std::size_t batchedWindow(std::uint64_t longestBlockBytes, unsigned workers) {
  const std::uint64_t affordable = kWaitingBatchedBlocks / std::max<std::uint64_t>(1, longestBlockBytes);
  // Several workers: room for a batch each and the one the writer waits
  // for, whatever the budget (each worker holds a batch's rows of costs
  // already), and for two each where the budget allows.
  const std::uint64_t many = std::max<std::uint64_t>(workers, 1);
  const std::uint64_t least = many > 1 ? (many + 1) * kBatchSources : kBatchSources;
  const std::uint64_t most = std::max(kRegroupedSources, 2 * many * kBatchSources);
  const std::uint64_t window = std::clamp<std::uint64_t>(affordable, least, most);
  return static_cast<std::size_t>(window / kBatchSources * kBatchSources);
}

unsigned workersFor(unsigned requested, std::uint64_t pieces) {
  // Under an address-space limit the pool starts only the helpers it has
  // room for (threadsWithRoom), so only those are counted.
  const unsigned helpers = threadsWithRoom(resolveThreadCount(requested) - 1);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(pieces, 1, std::uint64_t{helpers} + 1));
}

std::uint64_t gridRunNeed(const GridSize& size, bool friction) {
  return gridNeed(size) + frictionNeed(size, friction) + graphPricesNeed(size, friction) +
         size.openCells * kPerSweepNode;
}

std::uint64_t answerPlanNeed(const AllPairsShape& shape) {
  // Per open point: its columns' text and where they begin.
  constexpr std::uint64_t kPerColumnsPoint = 16 + 8;
  // Per source or target: its index, in the whole plan and in the slice.
  constexpr std::uint64_t kPerListed = 2 * 8;
  return shape.size.openCells * kPerColumnsPoint + (shape.sources + shape.targets) * kPerListed;
}

std::uint64_t sourceSweepsNeed(const AllPairsShape& shape) {
  const GridSize& size = shape.size;
  const std::uint64_t batches = shape.batched ? (shape.sources + kBatchSources - 1) / kBatchSources : shape.sources;
  const std::uint64_t workers = workersFor(shape.threads, batches);
  if (shape.batched) {
    // Each worker holds a batch's labels and its rows of costs; the blocks
    // wait for the writer within their budget, a batch's at least.
    const std::uint64_t perWorker = size.openCells * kBatchSources * sizeof(double) +
                                    kBatchSources * shape.targets * sizeof(double) + kBatchSources * shape.blockBytes;
    return gridNeed(size) + frictionNeed(size, shape.friction) + graphPricesNeed(size, shape.friction) +
           answerPlanNeed(shape) + workers * perWorker +
           batchedWindow(shape.blockBytes, static_cast<unsigned>(workers)) * shape.blockBytes;
  }
  // Each worker sweeps into a row of costs and picks the targets its block
  // lists; the window's blocks wait to be written, beside the one each is
  // encoding.
  return gridNeed(size) + frictionNeed(size, shape.friction) + graphPricesNeed(size, shape.friction) +
         answerPlanNeed(shape) +
         workers * (size.openCells * kPerSweepNode + shape.targets * 2 * sizeof(double) + shape.blockBytes) +
         sourceWindow(shape.blockBytes, static_cast<unsigned>(workers)) * shape.blockBytes;
}

std::uint64_t targetSweepsNeed(const AllPairsShape& shape) {
  const GridSize& size = shape.size;
  const std::uint64_t workers = workersFor(shape.threads, shape.targets);
  // Per source: its node, and its costs to every target.
  const std::uint64_t perSource = 4 + shape.targets * sizeof(double);
  // Each worker sweeps from targets, and from a source whose answer the
  // rounding could decide; the blocks are encoded one at a time.
  return gridNeed(size) + frictionNeed(size, shape.friction) + 2 * graphPricesNeed(size, shape.friction) +
         answerPlanNeed(shape) + size.openCells * kPerGraphNode + workers * 2 * size.openCells * kPerSweepNode +
         shape.sources * perSource + 3 * shape.blockBytes;
}

bool sweepsFromTargetsChosen(const AllPairsShape& shape, std::size_t nearest, std::uint64_t held) {
  if (!targetSweepsPay(shape.sources, shape.targets, nearest)) return false;
  const std::uint64_t need = targetSweepsNeed(shape);
  return need <= held || need - held <= memoryAvailable();
}

std::uint64_t searchNeed(const AllPairsShape& shape, bool fromTargets) {
  const GridSize& size = shape.size;
  if (fromTargets) {
    const std::uint64_t workers = workersFor(shape.threads, shape.targets);
    return 2 * (size.openCells * kPerGraphNode + graphPricesNeed(size, shape.friction)) +
           workers * 2 * size.openCells * kPerSweepNode + shape.sources * (4 + shape.targets * sizeof(double));
  }
  const std::uint64_t batches = shape.batched ? (shape.sources + kBatchSources - 1) / kBatchSources : shape.sources;
  const std::uint64_t perWorker =
      shape.batched ? size.openCells * kBatchSources * sizeof(double) + kBatchSources * shape.targets * sizeof(double)
                    : size.openCells * kPerSweepNode + shape.targets * sizeof(double);
  return size.openCells * kPerGraphNode + graphPricesNeed(size, shape.friction) +
         workersFor(shape.threads, batches) * perWorker;
}

// One sweep from the source, stopped at the target, and the route walked back.
std::uint64_t routeNeed(const GridSize& size, RouteGrid grid, bool friction) {
  // Per cell of a cell sweep: its label and its word of moves; per point of a
  // route, which at worst winds through every open cell.
  constexpr std::uint64_t kPerSweptCell = 8 + 4;
  constexpr std::uint64_t kPerRoutePoint = 8;
  // Per open point of a DenseGrid: its position and its flow.
  constexpr std::uint64_t kPerOpenPoint = 8 + 4;
  switch (grid) {
    case RouteGrid::kRasterCells:
      return kProgram + kGisModule + size.cells() * (4 + kPerSweptCell) + frictionNeed(size, friction) +
             size.openCells * kPerRoutePoint;
    case RouteGrid::kListedCells:
      return kProgram + size.cells() * (kPerCell + kPerSweptCell) + size.openCells * (kPerOpenPoint + kPerRoutePoint);
    case RouteGrid::kListedFrictionCells:
      return kProgram + size.cells() * (kPerCell + kPerSweptCell + 2 * sizeof(double)) +
             size.openCells * (kPerOpenPoint + kPerRoutePoint);
    case RouteGrid::kMoveGraph:
      break;
  }
  return gridNeed(size) + frictionNeed(size, friction) + graphPricesNeed(size, friction) +
         size.openCells * (kPerSweepNode + kPerRouteNode);
}

std::uint64_t surfaceNeed(const SurfaceShape& shape) {
  const GridSize& size = shape.size;
  // Per cell of the answer: the cost, and asked for, the backlink, the
  // allocation, and the settled order they are walked in.
  const bool ordered = shape.backlink || shape.allocation;
  const std::uint64_t perAnswerCell = 8 + (shape.backlink ? 1 : 0) + (shape.allocation ? 4 : 0) + (ordered ? 4 : 0);
  // Per cell of a cell sweep beside its label (the cost): its word of moves.
  constexpr std::uint64_t kPerSweptCell = 4;
  // Per open point of a DenseGrid: its position and its flow.
  constexpr std::uint64_t kPerOpenPoint = 8 + 4;
  const std::uint64_t need = kGisModule + size.cells() * perAnswerCell + frictionNeed(size, shape.friction);
  switch (shape.grid) {
    case RouteGrid::kRasterCells:
      return kProgram + need + size.cells() * (4 + kPerSweptCell);
    case RouteGrid::kListedCells:
      return kProgram + need + size.cells() * (kPerCell + kPerSweptCell) +
             size.openCells * (kPerListedRow + kPerOpenPoint);
    case RouteGrid::kListedFrictionCells:
      // The friction in the grid, and again beside the sweep's labels.
      return kProgram + need + size.cells() * (kPerCell + kPerSweptCell + 2 * sizeof(double)) +
             size.openCells * (kPerListedRow + kPerOpenPoint);
    case RouteGrid::kMoveGraph:
      break;
  }
  // The step graph's sweep labels its nodes; the costs are copied out of it.
  return need + gridNeed(size) + graphPricesNeed(size, shape.friction) +
         size.openCells * (kPerOpenPoint + kPerSweepNode);
}

std::uint64_t surfaceWorkNeed(const SurfaceShape& shape) {
  const GridSize& size = shape.size;
  // The surface's own vectors, copied into the arrays handed back, and the
  // settled order the backlinks and allocation are walked in.
  const bool ordered = shape.backlink || shape.allocation;
  const std::uint64_t perCell = 8 + (shape.backlink ? 1 : 0) + (shape.allocation ? 4 : 0) + (ordered ? 4 : 0);
  constexpr std::uint64_t kPerSweptCell = 4;
  if (shape.grid == RouteGrid::kListedFrictionCells) return size.cells() * (perCell + kPerSweptCell + sizeof(double));
  if (shape.grid != RouteGrid::kMoveGraph) return size.cells() * (perCell + kPerSweptCell);
  return size.cells() * perCell + size.openCells * (kPerGraphNode + kPerSweepNode) +
         graphPricesNeed(size, shape.friction);
}

RouteGrid listedRouteGrid(const StepRules& rules) {
  if (!cellSweepCovers(rules)) return RouteGrid::kMoveGraph;
  return rules.friction ? RouteGrid::kListedFrictionCells : RouteGrid::kListedCells;
}

// The surface's sweep (the step graph's, the larger, in gridNeed), and per
// cell its cost, first step and target. The routes are not counted: how
// long they are is known only after the sweep.
std::uint64_t escapeRoutesNeed(const GridSize& size) {
  constexpr std::uint64_t kPerSurfaceCell = 8 + 1 + 4;
  return gridNeed(size) + size.openCells * kPerSweepNode + size.cells() * kPerSurfaceCell;
}

// The largest picture's pixels, 4 bytes each.
constexpr std::uint64_t kLargestPicture = std::uint64_t{2000} * 2000 * 4;

std::uint64_t pictureNeed(const PictureShape& shape) {
  const GridSize& size = shape.size;
  const bool friction = shape.friction;
  // The grid as read (a raster by the GIS module), with no step graph; the
  // friction as read and in the grid.
  constexpr std::uint64_t kPerOpenPoint = 8 + 4;
  std::uint64_t need = kProgram + (shape.raster ? kGisModule : 0) + size.cells() * kPerCell +
                       size.openCells * (kPerListedRow + kPerOpenPoint) + frictionNeed(size, friction) +
                       kLargestPicture;
  // One cell sweep: its labels, which become the costs, its words of moves
  // and, with a friction, one more double a cell; the route walked back over
  // the costs, which at worst winds through every open cell.
  constexpr std::uint64_t kPerSweptCell = 8 + 4;
  constexpr std::uint64_t kPerRoutePoint = 8;
  if (shape.withCosts) {
    need += size.cells() * (kPerSweptCell + (friction ? sizeof(double) : 0)) + size.openCells * kPerRoutePoint;
  }
  return need;
}

std::uint64_t escapePictureNeed(const GridSize& size) { return escapeRoutesNeed(size) + kLargestPicture; }

std::string outOfMemoryMessage(std::uint64_t need, const GridSize& size, const std::string& pointsPath) {
  return escapedText(pointsPath) + ": needs about " + memoryText(need) + " for a " + std::to_string(size.width) +
         " x " + std::to_string(size.height) + " grid";
}

std::uint64_t heldBytes(const GridSize& size, HeldTables held) {
  std::uint64_t bytes = kProgram + (held.gis ? kGisModule : 0);
  bytes += held.rasterCells ? size.cells() * 4 : size.openCells * kPerListedRow;
  if (held.grid) bytes += size.cells() * kPerCell + frictionNeed(size, held.friction);
  return bytes;
}

namespace {

void refuseBeyond(std::uint64_t need, std::uint64_t held, const GridSize& size, const std::string& pointsPath,
                  const std::string& what) {
  // What is held already is counted as the process's own room, not as more
  // to find.
  const std::uint64_t available = memoryAvailable();
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t room = available > kMost - held ? kMost : available + held;
  if (need <= room) return;
  throw InputError(outOfMemoryMessage(need, size, pointsPath) + what + ", more than the " + memoryText(room) +
                   " this process can have");
}

}  // namespace

void requireMemoryQuietly(std::uint64_t need, std::uint64_t held, const GridSize& size, const std::string& pointsPath) {
  refuseBeyond(need, held, size, pointsPath, "");
}

void requireMemory(std::uint64_t need, std::uint64_t held, const GridSize& size, const std::string& pointsPath,
                   const std::string& what) {
  if (std::getenv("QUORVANE_PRINT_MEMORY_NEED") != nullptr) {
    std::cerr << "quorvane: memory need " << need << " bytes\n";
  }
  refuseBeyond(need, held, size, pointsPath, what);
}

}  // namespace quorvane
