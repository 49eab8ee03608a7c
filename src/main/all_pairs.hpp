// The reference all-pairs run: one A* search per ordered pair of open points.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/grid.hpp"
#include "main/progress.hpp"
#include "results/pair_result.hpp"

namespace quorvane {

// For every start in `openPoints` and, within it, every goal in the same
// order (a point with itself included), the aStar cost and the straight-line
// distance. Shows progress before each search.
std::vector<PairResult> runAllPairs(const std::vector<Point>& openPoints, const Grid& grid,
                                    std::int32_t maxX, std::int32_t maxY, ProgressTracker& progress);

}  // namespace quorvane
