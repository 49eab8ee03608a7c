// aStar: the least flow-aware cost and path between two points of a Grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "grid/cell.hpp"
#include "grid/grid.hpp"
#include "grid/point.hpp"
#include "search/euclidean_distance.hpp"
#include "search/open_set.hpp"

namespace quorvane {

// What aStar returns: the positions from source to target inclusive and the cost
// of that path; an empty path and -1.0 when the target cannot be reached.
struct SearchResult {
  std::vector<Point> path;
  double cost = -1.0;
};

// A* from `source` to `target` over the cells of `cellMap` inside (0,0)..(maxX,maxY)
// that are not blocked, pricing each step with stepPrice(from, to, flow of from),
// such as a CostFunction.
// `source` must be a key of `cellMap` unless it equals `target`. Self-contained: the
// tables and nodes live for one call.
//
// There is no closed set: a position is expanded again whenever another of
// its entries reaches the top. Moves are priced from the best cost stored for
// the position, and a new node's parent is the newest node of the position
// being expanded. With step prices never below a step's length, as every
// StepPrices keeps them, the first time the target leaves the queue its cost is least.
//
// The tables hash positions as `cellMap` does: the all-pairs Grid uses PointHash;
// a single query on a large grid may pass a PointMap<PointMixHash>, which
// finds the same route faster.
template <typename StepPrice, typename Hash>
SearchResult aStar(Point source, Point target, std::int32_t maxX, std::int32_t maxY, const PointMap<Hash>& cellMap,
                   StepPrice stepPrice) {
  OpenSet openSet;
  std::unordered_map<Point, double, Hash> gScore;
  std::unordered_map<Point, const Node*, Hash> allNodes;
  std::deque<Node> pool;  // stable addresses for parent links

  const double h0 = euclideanDistance(source, target);
  openSet.push(Node{source, 0.0, h0, nullptr});
  gScore[source] = 0.0;
  allNodes[source] = &pool.emplace_back(Node{source, 0.0, h0, nullptr});

  while (!openSet.empty()) {
    const Node current = openSet.top();
    openSet.pop();
    if (current.point == target) {
      SearchResult result;
      result.cost = current.g;
      result.path.push_back(current.point);
      for (const Node* n = current.parent; n != nullptr; n = n->parent) result.path.push_back(n->point);
      std::reverse(result.path.begin(), result.path.end());
      return result;
    }
    const auto here = cellMap.find(current.point);
    if (here == cellMap.end()) throw std::logic_error("aStar: a source that is not in the grid");
    const std::int32_t flow = here->second;
    const double currentScore = gScore.at(current.point);
    for (const Point offset : kNeighbourOffsets) {
      const std::optional<Point> inside = neighbourInside(current.point, offset, maxX, maxY);
      if (!inside) continue;
      const Point n = *inside;
      const auto cell = cellMap.find(n);
      if (cell == cellMap.end() || cell->second == kBlockedCell) continue;
      const double step = stepPrice(current.point, n, flow);
      if (std::isinf(step)) continue;  // a step the grid forbids
      const double tentative = currentScore + step;
      const auto known = gScore.find(n);
      if (known != gScore.end() && !(tentative < known->second)) continue;
      gScore.insert_or_assign(n, tentative);
      const Node& node = pool.emplace_back(Node{n, tentative, euclideanDistance(n, target), allNodes[current.point]});
      openSet.push(node);
      allNodes.insert_or_assign(n, &node);
    }
  }
  return SearchResult{{}, -1.0};
}

}  // namespace quorvane
