// aStar: the least flow-aware cost and path between two points of a Grid.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "grid/grid.hpp"
#include "grid/point.hpp"
#include "search/euclidean_distance.hpp"
#include "search/open_set.hpp"

namespace quorvane {

// What aStar returns: the positions from start to goal inclusive and the cost
// of that path; an empty path and -1.0 when the goal cannot be reached.
struct SearchResult {
  std::vector<Point> path;
  double cost = -1.0;
};

// The eight moves, always tried in this order.
inline constexpr std::array<Point, 8> kNeighbourOffsets = {
    Point{-1, 0}, Point{1, 0}, Point{0, -1}, Point{0, 1},
    Point{1, 1},  Point{-1, -1}, Point{1, -1}, Point{-1, 1}};

// A* from `start` to `goal` over the cells of `grid` inside (0,0)..(maxX,maxY)
// that are not blocked, pricing each step with stepCost(from, to, flow of from).
// `start` must be a key of `grid` unless it equals `goal`. Self-contained: the
// tables and nodes live for one call.
//
// There is no closed set: a position is expanded again whenever another of
// its entries reaches the top. Moves are priced from the best cost stored for
// the position, and a new node's parent is the newest node of the position
// being expanded. With step prices never below a step's length, the first
// time the goal leaves the queue its cost is least.
//
// The tables hash positions as `grid` does: the system's Grid uses PointHash;
// a single query on a large grid may pass a PointMap<PointMixHash>, which
// finds the same route faster.
template <typename StepCost, typename Hash>
SearchResult aStar(Point start, Point goal, std::int32_t maxX, std::int32_t maxY, const PointMap<Hash>& grid,
                   StepCost stepCost) {
  OpenSet openSet;
  std::unordered_map<Point, double, Hash> gScore;
  std::unordered_map<Point, const Node*, Hash> allNodes;
  std::deque<Node> pool;  // stable addresses for parent links

  const double h0 = euclideanDistance(start, goal);
  openSet.push(Node{start, 0.0, h0, nullptr});
  gScore[start] = 0.0;
  allNodes[start] = &pool.emplace_back(Node{start, 0.0, h0, nullptr});

  while (!openSet.empty()) {
    const Node current = openSet.top();
    openSet.pop();
    if (current.point == goal) {
      SearchResult result;
      result.cost = current.g;
      result.path.push_back(current.point);
      for (const Node* n = current.parent; n != nullptr; n = n->parent) result.path.push_back(n->point);
      std::reverse(result.path.begin(), result.path.end());
      return result;
    }
    const auto here = grid.find(current.point);
    if (here == grid.end()) throw std::logic_error("aStar: a start that is not in the grid");
    const std::int32_t flow = here->second;
    const double currentScore = gScore.at(current.point);
    for (const Point offset : kNeighbourOffsets) {
      // 64-bit first: a listed point near the 32-bit limits must not overflow.
      const std::int64_t nx = static_cast<std::int64_t>(current.point.x) + offset.x;
      const std::int64_t ny = static_cast<std::int64_t>(current.point.y) + offset.y;
      if (nx < 0 || ny < 0 || nx > maxX || ny > maxY) continue;
      const Point n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
      const auto cell = grid.find(n);
      if (cell == grid.end() || cell->second == kBlockedCell) continue;
      const double tentative = currentScore + stepCost(current.point, n, flow);
      const auto known = gScore.find(n);
      if (known != gScore.end() && !(tentative < known->second)) continue;
      gScore.insert_or_assign(n, tentative);
      const Node& node = pool.emplace_back(Node{n, tentative, euclideanDistance(n, goal), allNodes[current.point]});
      openSet.push(node);
      allNodes.insert_or_assign(n, &node);
    }
  }
  return SearchResult{{}, -1.0};
}

}  // namespace quorvane
