// CostSurface: the least cost from the nearest of some sources to every cell
// of the rectangle, the direction of each cell's last step, and which source
// each cell's route begins at; or, swept toward targets, the least cost from
// every cell to the cheapest of them, its first step and that target.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "grid/cell_grid.hpp"
#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/cell_rules.hpp"
#include "search/step_price.hpp"
#include "search/sweep_direction.hpp"
#include "search/sweep_progress.hpp"

namespace quorvane {

// Marks a cell with no last (toward targets: first) step: a source or
// target, rock, unreached or beyond the cost limit.
inline constexpr std::uint8_t kNoBacklink = 255;
// Marks a cell allocated to no source.
inline constexpr std::int32_t kNoAllocation = -1;

// One value per DenseGrid cell, in DenseGrid index order. The comments say
// what each holds from sources; toward targets (SweepDirection::kToTargets):
//  - cost: the least cost from the cell to the cheapest target, summed from
//    the target's end (each cell's cost is its first step's price plus the
//    cost of the cell it lands on);
//  - backlink: the index d into kNeighbourOffsets of the first step out of
//    the cell, to cell + kNeighbourOffsets[d], so that following the links
//    from any reached cell walks to its allocated target, the steps' prices
//    adding up to its cost;
//  - allocation: the index into `targets` of that target. Of several
//    targets equally cheap to the last bit, the first listed: of the first
//    steps that price the cell exactly, the one landing on the cell with the
//    least allocation, then the first in kNeighbourOffsets order. So every
//    cell along the links has the same allocation, and it is the first
//    listed target that some path of exact steps (each cell's cost its
//    step's price plus the next cell's cost, to the last bit) reaches.
struct CostSurface {
  // The least cost from the nearest source; +infinity for rock, unreached
  // cells and cells beyond the cost limit.
  std::vector<double> cost;
  // The index d into kNeighbourOffsets of the step into the cell: its
  // predecessor is cell - kNeighbourOffsets[d]. Of several predecessors that
  // price the cell exactly, the first in that order. kNoBacklink where none.
  // Empty unless asked for.
  std::vector<std::uint8_t> backlink;
  // The index into `sources` of the source the backlinks lead back to (the
  // first listed where a cell is itself given twice); kNoAllocation where
  // the cell has no cost. Empty unless asked for.
  std::vector<std::int32_t> allocation;
};

// The rectangle a surface covers: row-major cell values (flow angles or
// kBlockedCell), `width` cells a row, read by `rules` (by default the
// standard way: plain angles, corners cut, no friction).
struct SurfaceCells {
  std::span<const std::int32_t> values;
  std::size_t width = 0;
  CellRules rules{};

  // The cells of `grid`, read by its rules.
  static SurfaceCells of(const CellGrid& grid) {
    return SurfaceCells{grid.values, static_cast<std::size_t>(grid.width), CellRules::of(grid)};
  }
};

// What a surface computes besides the costs, which the backlinks and the
// allocation are worked out from after the sweep.
struct SurfaceParts {
  bool backlink = true;
  bool allocation = true;
  // Threads that build the sweep's words (0: one per CPU this process may use).
  unsigned threads = 1;
  // From the listed cells as sources, or to them as targets.
  SweepDirection direction = SweepDirection::kFromSources;
  // Cells after which the sweep may stop: once every one is settled, the
  // surface holds the costs of the cells below the whole number above the
  // dearest one's cost (every listed cell and every cell no dearer than it
  // among them), to the bit as the whole surface has them, and +infinity
  // for the rest. Each must be an open cell inside the rectangle. One that
  // cannot be reached leaves the whole surface.
  std::vector<Point> stopAt;
  // When given: told how many cells the sweep has settled, every few thousand.
  const SweepProgress* progress = nullptr;
};

// The surface from `sources` (toward targets, to them), each an open cell
// inside the rectangle (std::invalid_argument otherwise, as for a stop cell),
// with steps priced by `prices` under the cells' rules, and costs above
// `maxCost` left out.
CostSurface computeCostSurface(const SurfaceCells& cells, std::span<const Point> sources, const StepPrices& prices,
                               double maxCost = std::numeric_limits<double>::infinity(),
                               const SurfaceParts& parts = {});
// The same with the steps priced by `rules` (in place of the cells' own)
// and their friction, as StepCost prices them over a DenseGrid of the cells.
CostSurface computeCostSurface(const SurfaceCells& cells, const CellRules& rules, std::span<const Point> sources,
                               const StepPrices& prices, double maxCost = std::numeric_limits<double>::infinity(),
                               const SurfaceParts& parts = {});
// The same over `grid` as read, by the cell sweep wherever cellSweepCovers
// it (the rules and any friction priced as StepCost prices them).
CostSurface computeCostSurface(const DenseGrid& grid, std::span<const Point> sources, const StepPrices& prices,
                               double maxCost = std::numeric_limits<double>::infinity(),
                               const SurfaceParts& parts = {});
// The surface from one open point `from` of `grid`, as computeCostSurface
// gives it where `from` lies inside the rectangle. A listed point outside
// it (a negative coordinate) can be left but never entered: its moves into
// the rectangle are the first steps, it has no cell and no cost of its own,
// and a cell it enters first has the backlink d with cell -
// kNeighbourOffsets[d] the point itself (of several exact ones, the first
// in that order, as everywhere). From outside only the costs and the
// backlinks, from the source (std::invalid_argument for an allocation, the
// direction kToTargets or stop cells; and for a point not open).
CostSurface computeCostSurfaceFrom(const DenseGrid& grid, Point from, const StepPrices& prices,
                                   double maxCost = std::numeric_limits<double>::infinity(),
                                   const SurfaceParts& parts = {});
// The same by the step graph's sweep, which knows every rule: the other
// engine, to hold the cell sweep's surfaces against.
CostSurface computeCostSurfaceOverStepGraph(const DenseGrid& grid, std::span<const Point> sources,
                                            const StepPrices& prices,
                                            double maxCost = std::numeric_limits<double>::infinity(),
                                            const SurfaceParts& parts = {});

}  // namespace quorvane
