// Memory estimates from the sizes of the tables each computation builds.
#include "run/memory_need.hpp"

#include <algorithm>

#include "system/error_types.hpp"
#include "system/memory.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Per cell of the rectangle: its value and, while the grid is built, the
// first row naming it (4 + 4), and the graph's node index (4).
constexpr std::uint64_t kPerCell = 12;
// Per open cell: the graph's node, first move and up to eight packed moves.
constexpr std::uint64_t kPerGraphNode = 4 + 4 + 8 * 8;
// Per open cell and per sweep: label, settled order, bucket links.
constexpr std::uint64_t kPerSweepNode = 8 + 4 + 4 + 8;
// Per open point and per block held in memory: a row of text at most.
constexpr std::uint64_t kPerRow = 120;
// Per open cell and per route: its flag as the target, and its place on the
// route, which at worst winds through every open cell.
constexpr std::uint64_t kPerRouteNode = 1 + 8;

std::uint64_t gridNeed(const GridSize& size) { return size.cells() * kPerCell + size.openCells * kPerGraphNode; }

}  // namespace

GridSize gridSizeOf(const PointsFile& points) {
  GridSize size;
  size.width = static_cast<std::uint64_t>(points.maxX) + 1;
  size.height = static_cast<std::uint64_t>(points.maxY) + 1;
  size.openCells = std::min<std::uint64_t>(points.rows.size(), size.cells());
  return size;
}

std::uint64_t runNeed(const GridSize& size, unsigned threads) {
  const std::uint64_t workers = std::max(1u, threads);
  // Each worker sweeps; up to three blocks per worker wait to be written.
  return gridNeed(size) + workers * (size.openCells * kPerSweepNode + 3 * size.openCells * kPerRow);
}

std::uint64_t targetSweepsNeed(const GridSize& size, std::uint64_t sources, std::uint64_t targets, unsigned threads) {
  const std::uint64_t workers = std::max(1u, threads);
  // Per source: its node, and its costs to every target.
  const std::uint64_t perSource = 4 + targets * sizeof(double);
  // Each worker sweeps from targets, and from a source whose answer the
  // rounding could decide.
  return gridNeed(size) + size.openCells * kPerGraphNode + workers * 2 * size.openCells * kPerSweepNode +
         sources * perSource + 3 * targets * kPerRow;
}

// One sweep from the source, stopped at the target, and the route walked back.
std::uint64_t routeNeed(const GridSize& size, RouteGrid grid) {
  // Per cell of a cell sweep: its label and its word of moves; per point of a
  // route, which at worst winds through every open cell.
  constexpr std::uint64_t kPerSweptCell = 8 + 4;
  constexpr std::uint64_t kPerRoutePoint = 8;
  // Per open point of a DenseGrid: its position and its flow.
  constexpr std::uint64_t kPerOpenPoint = 8 + 4;
  switch (grid) {
    case RouteGrid::kRasterCells:
      return size.cells() * (4 + kPerSweptCell) + size.openCells * kPerRoutePoint;
    case RouteGrid::kListedCells:
      return size.cells() * (kPerCell + kPerSweptCell) + size.openCells * (kPerOpenPoint + kPerRoutePoint);
    case RouteGrid::kListedFrictionCells:
      return size.cells() * (kPerCell + kPerSweptCell + 2 * sizeof(double)) +
             size.openCells * (kPerOpenPoint + kPerRoutePoint);
    case RouteGrid::kStepGraph:
      break;
  }
  return gridNeed(size) + size.openCells * (kPerSweepNode + kPerRouteNode);
}

RouteGrid listedRouteGrid(const StepRules& rules) {
  if (!cellSweepCovers(rules)) return RouteGrid::kStepGraph;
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

std::uint64_t pictureNeed(const GridSize& size, bool withCosts) {
  std::uint64_t need = gridNeed(size) + kLargestPicture;
  // The route is walked back over the sweep that gives the costs.
  if (withCosts) need += size.openCells * (kPerSweepNode + kPerRouteNode) + size.cells() * 8;
  return need;
}

std::uint64_t escapePictureNeed(const GridSize& size) { return escapeRoutesNeed(size) + kLargestPicture; }

std::string outOfMemoryMessage(std::uint64_t need, const GridSize& size, const std::string& pointsPath) {
  return escapedText(pointsPath) + ": needs about " + memoryText(need) + " for a " + std::to_string(size.width) +
         " x " + std::to_string(size.height) + " grid";
}

void requireMemory(std::uint64_t need, const GridSize& size, const std::string& pointsPath) {
  const std::uint64_t available = memoryAvailable();
  if (need <= available) return;
  throw InputError(outOfMemoryMessage(need, size, pointsPath) + ", more than the " + memoryText(available) +
                   " this process can have");
}

}  // namespace quorvane
