// The least costs from one source to every cell of the rectangle, and the
// step by which each cell is reached.
#pragma once

#include <cstdint>
#include <span>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/step_graph.hpp"

namespace quorvane::python {

// The backlink of a cell no step enters: the source, rock, unreached cells.
inline constexpr std::uint8_t kNoBacklink = 255;

// Fills `costs`, one entry per cell of `grid` in row-major order, with the
// least cost from the open point `source` (flow `sourceFlow`): +inf on rock, on
// unreached cells and on cells dearer than `maxCost`.
//
// When `backlinks` is not empty (one entry per cell too), each reached cell
// other than the source gets the index d into kNeighbourOffsets of the step
// that enters it on a least-cost route: the first d for which the cell n =
// cell - kNeighbourOffsets[d] is reached (or is the source) and the cost of n
// plus the price of the step from n is exactly the cell's cost. Following
// them from any reached cell leads back to the source; every other cell gets
// kNoBacklink.
void costSurface(const DenseGrid& grid, const StepGraph& graph, Point source, std::int32_t sourceFlow, double maxCost,
                 std::span<double> costs, std::span<std::uint8_t> backlinks);

}  // namespace quorvane::python
