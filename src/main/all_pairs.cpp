// The reference all-pairs run.
#include "main/all_pairs.hpp"

#include "search/astar.hpp"
#include "search/euclidean_distance.hpp"
#include "search/step_cost.hpp"

namespace quorvane {

std::vector<PairResult> runAllPairs(const std::vector<Point>& openPoints, const Grid& grid,
                                    std::int32_t maxX, std::int32_t maxY, ProgressTracker& progress) {
  std::vector<PairResult> results;
  results.reserve(openPoints.size() * openPoints.size());
  std::uint64_t pairsDone = 0;
  for (const Point start : openPoints) {
    for (const Point goal : openPoints) {
      progress.reportBefore(pairsDone);
      const double distance = straightLineDistance(start, goal);
      const SearchResult found = aStar(start, goal, maxX, maxY, grid, costFunction);
      results.push_back(PairResult{start, goal, found.cost, distance});
      ++pairsDone;
    }
  }
  return results;
}

}  // namespace quorvane
