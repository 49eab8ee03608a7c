// The memory a run, a route or a picture needs, worked out from the points
// before the large tables are allocated, so that a grid too large for the
// machine ends with one line saying so instead of an abort part way.
#pragma once

#include <cstdint>
#include <string>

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

// Estimates, in bytes, rounded up rather than down.
std::uint64_t runNeed(const GridSize& size, unsigned threads);
// A route's one sweep: over a raster's cells as read, over a DenseGrid's
// cells (with a friction, one more double a cell in the grid and in the
// sweep), or over a step graph.
enum class RouteGrid { kRasterCells, kListedCells, kListedFrictionCells, kStepGraph };
std::uint64_t routeNeed(const GridSize& size, RouteGrid grid);
// The sweep a route over a DenseGrid read by `rules` takes.
RouteGrid listedRouteGrid(const StepRules& rules);
// A run by one sweep per target (TargetSweeps): the step graph and its
// reversal, two sweeps per worker, and every cost of `sources` x `targets`.
std::uint64_t targetSweepsNeed(const GridSize& size, std::uint64_t sources, std::uint64_t targets, unsigned threads);
// A sweep toward the targets over every cell, and the routes walked from it.
std::uint64_t escapeRoutesNeed(const GridSize& size);
std::uint64_t pictureNeed(const GridSize& size, bool withCosts);
// A picture of the costs toward targets and the escape routes over them.
std::uint64_t escapePictureNeed(const GridSize& size);

// Throws InputError "FILE: needs about 4.2 GB for a 16384 x 16384 grid, more
// than the 1.0 GB this process can have" when `need` is beyond what the
// machine and the process's limits allow.
void requireMemory(std::uint64_t need, const GridSize& size, const std::string& pointsPath);

// The same line for an allocation that failed all the same.
std::string outOfMemoryMessage(std::uint64_t need, const GridSize& size, const std::string& pointsPath);

}  // namespace quorvane
