// Following first-step links, each checked to lead downhill to a target.
#include "search/route_walk.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "grid/cell.hpp"

namespace quorvane {

// Reads one route off the surface in a single loop that keeps the current cell and its cost and
// moves both together. The cost must fall strictly at each step, so a cycle in the links throws
// instead of looping forever.
std::vector<Point> walkFirstSteps(const CostSurface& surface, std::size_t width, Point start) {
  // Zero width is tested first, since the remainder here and the division below would divide by
  // it.
  if (width == 0 || surface.cost.size() % width != 0 || surface.backlink.size() != surface.cost.size()) {
    throw std::invalid_argument("walkFirstSteps: the surface has no backlinks of a rectangle that wide");
  }
  const std::size_t height = surface.cost.size() / width;
  const auto maxX = static_cast<std::int32_t>(width - 1);
  // An empty surface has height 0, which makes maxY -1, so the next check rejects every start.
  const auto maxY = static_cast<std::int32_t>(height - 1);
  if (start.x < 0 || start.y < 0 || start.x > maxX || start.y > maxY) {
    throw std::invalid_argument("walkFirstSteps: " + pointText(start) + " lies outside the rectangle");
  }
  const auto indexOf = [&](Point p) { return static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x); };
  std::vector<Point> cells;
  Point cell = start;
  double cost = surface.cost[indexOf(cell)];
  if (cost == std::numeric_limits<double>::infinity()) return cells;
  // Captures the current cell by reference, so the message names where the walk stopped.
  const auto broken = [&](const std::string& why) {
    return std::logic_error("walkFirstSteps: the first step from " + pointText(cell) + " on the route from " +
                            pointText(start) + " " + why);
  };
  cells.push_back(cell);
  for (std::uint8_t link = surface.backlink[indexOf(cell)]; link != kNoBacklink;
       link = surface.backlink[indexOf(cell)]) {
    // Must come before the link indexes the offsets.
    if (link >= kNeighbourOffsets.size()) throw broken("is no move");
    const std::optional<Point> next = neighbourInside(cell, kNeighbourOffsets[link], maxX, maxY);
    if (!next) throw broken("leaves the rectangle");
    const double nextCost = surface.cost[indexOf(*next)];
    // Negated so that a NaN cost throws too.
    if (!(nextCost < cost)) throw broken("does not lower the cost");
    cell = *next;
    cost = nextCost;
    cells.push_back(cell);
  }
  if (cost != 0) throw broken("is missing, short of a target");
  return cells;
}

}  // namespace quorvane
