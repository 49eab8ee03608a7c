// walkFirstSteps: a route read off a cost surface swept toward targets, by
// following each cell's first step from a source until a target.
#pragma once

#include <cstddef>
#include <vector>

#include "grid/point.hpp"
#include "search/cost_surface.hpp"

namespace quorvane {

// The cells of the route from `start` to its target over `surface`, a
// surface swept toward targets (SweepDirection::kToTargets) with its
// backlinks, on a rectangle `width` cells wide: `start`, then each cell its
// predecessor's first step leads to, up to the first cell without one, the
// target. Empty when `start` has no cost (rock, unreached, beyond a cost
// limit); {start} when it is a target.
//
// Every step costs at least 1, so each link lands on a cell of a lower cost
// and only a target costs 0; a link that does not (one off the rectangle,
// onto a cell of no lower cost, as any cycle needs, or a last cell whose cost
// is not 0) is a broken surface, and throws std::logic_error rather than
// walking on. std::invalid_argument for a start outside the rectangle or a
// surface without backlinks.
std::vector<Point> walkFirstSteps(const CostSurface& surface, std::size_t width, Point start);

}  // namespace quorvane
