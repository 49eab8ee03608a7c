// Two escapeways per place: the first route walked off the surface toward
// the refuges, the second by one search over the residual graph priced by
// that surface, and the flow of the two split into routes.
#include "search/disjoint_routes.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "grid/cell.hpp"
#include "grid/open_points.hpp"
#include "search/escape_routes.hpp"

namespace quorvane {
namespace {

constexpr double kUnreached = std::numeric_limits<double>::infinity();

void requireOpenInside(const DenseGrid& grid, Point p, const char* role) {
  if (!openCellIndex(grid.values(), grid.width(), p)) {
    throw std::invalid_argument(std::string("DisjointRoutes: ") + role + " " + pointText(p) +
                                " is no open cell of the rectangle");
  }
}

}  // namespace

// Cell c is split into an in node 2c and an out node 2c + 1, so that the search can tell entering
// a cell of the first route from leaving it. The work arrays are sized once here and reused by
// each find().
DisjointRoutes::DisjointRoutes(const DenseGrid& grid, std::span<const Point> refuges, const StepPrices& prices)
    : grid_(&grid), stepCost_(grid, prices) {
  if (refuges.empty()) throw std::invalid_argument("DisjointRoutes: no refuges");
  const std::size_t cells = grid.cellCount();
  // The highest node number is 2 * cells - 1 and must fit in Node.
  if (cells > static_cast<std::size_t>(std::numeric_limits<Node>::max() / 2)) {
    throw std::invalid_argument("DisjointRoutes: the rectangle has too many cells to split");
  }
  refugeAt_.assign(cells, kNone);
  for (std::size_t k = 0; k < refuges.size(); ++k) {
    requireOpenInside(grid, refuges[k], "refuge");
    std::int32_t& at = refugeAt_[grid.indexOf(refuges[k])];
    // A refuge listed twice keeps the index of its first listing.
    if (at == kNone) at = static_cast<std::int32_t>(k);
  }
  toRefuges_ = surfaceToTargets(grid, refuges, prices);
  firstRound_.assign(cells, 0);
  firstNext_.assign(cells, kNone);
  firstPrev_.assign(cells, kNone);
  flowNext_.assign(cells, kNone);
  nodeRound_.assign(2 * cells, 0);
  label_.assign(2 * cells, 0);
  parent_.assign(2 * cells, kNone);
}

// That makes 65 bytes a cell: 13 for the surface, 20 for the cell arrays and 32 for the node
// arrays. The heap and the route lists are not counted.
std::uint64_t DisjointRoutes::bytesFor(std::uint64_t cells) {
  // The surface (cost, backlink, allocation), five cell arrays, three node arrays.
  return cells * (8 + 1 + 4 + 5 * 4 + 2 * (4 + 8 + 4));
}

double DisjointRoutes::price(std::size_t from, std::size_t to) const {
  return stepCost_(grid_->pointAt(from), grid_->pointAt(to), grid_->values()[from]);
}

// Follows the surface's backlinks from `place` down to a cell without one, stamping each cell with
// the current round and linking it both ways for the search. A place that is itself a refuge gives
// a route of one cell.
void DisjointRoutes::walkFirstRoute(std::size_t place) {
  firstCells_.clear();
  const auto maxX = grid_->maxX();
  const auto maxY = grid_->maxY();
  std::size_t cell = place;
  firstPrev_[cell] = kNone;
  for (;;) {
    firstCells_.push_back(cell);
    firstRound_[cell] = round_;
    firstNext_[cell] = kNone;
    const std::uint8_t link = toRefuges_.backlink[cell];
    if (link == kNoBacklink) break;
    const std::optional<Point> next = neighbourInside(grid_->pointAt(cell), kNeighbourOffsets[link], maxX, maxY);
    // Demanding a strict drop in cost means no cell comes twice, so the loop must end.
    if (!next || !(toRefuges_.cost[grid_->indexOf(*next)] < toRefuges_.cost[cell])) {
      throw std::logic_error("DisjointRoutes: the surface's first step from " + pointText(grid_->pointAt(cell)) +
                             " does not lead down toward a refuge");
    }
    const std::size_t to = grid_->indexOf(*next);
    firstNext_[cell] = static_cast<std::int32_t>(to);
    firstPrev_[to] = static_cast<std::int32_t>(cell);
    cell = to;
  }
  if (toRefuges_.cost[cell] != 0 || refugeAt_[cell] == kNone) {
    throw std::logic_error("DisjointRoutes: the first route ends short of a refuge");
  }
}

// Lowers the label of `to` if this way is cheaper. A label from an earlier round counts as unset,
// which saves clearing the arrays for each place. The older heap entry stays behind, and
// searchSecondRoute drops it when popped.
void DisjointRoutes::relax(Node from, Node to, double label, double reducedPrice) {
  const double reached = label + reducedPrice;
  const auto t = static_cast<std::size_t>(to);
  if (nodeRound_[t] == round_ && !(reached < label_[t])) return;
  nodeRound_[t] = round_;
  label_[t] = reached;
  parent_[t] = from;
  heap_.emplace_back(reached, to);
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
}

// Relaxes the moves out of a cell, each at its reduced price: the step plus the surface cost
// there, less the surface cost here. With 10 here, a step of 4 and 7 there, that is 1, the extra
// paid over the best way on.
void DisjointRoutes::expandOut(std::size_t cell, double label, std::size_t place) {
  const Node out = static_cast<Node>(2 * cell + 1);
  const bool onFirst = onFirstRoute(cell);
  // Back through the cell: its in-to-out arc, which the first route holds.
  if (onFirst && cell != place) relax(out, out - 1, label, 0);
  // The first route already uses this arc, so the second may not take it forward.
  const std::int32_t held = onFirst ? firstNext_[cell] : kNone;
  const Point p = grid_->pointAt(cell);
  const double here = toRefuges_.cost[cell];
  const std::int32_t flow = grid_->values()[cell];
  const std::span<const std::int32_t> values = grid_->values();
  for (const Point offset : kNeighbourOffsets) {
    const std::optional<Point> next = neighbourInside(p, offset, grid_->maxX(), grid_->maxY());
    if (!next) continue;
    const std::size_t to = grid_->indexOf(*next);
    if (to == place || static_cast<std::int32_t>(to) == held || values[to] == kBlockedCell) continue;
    const double there = toRefuges_.cost[to];
    if (there == kUnreached) continue;  // no refuge from there, nor from anything it leads to
    const double step = stepCost_(p, *next, flow);
    if (step == kUnreached) continue;  // a corner the grid forbids cutting
    // No step can beat the surface's least cost, so a negative value is only rounding; clamping it
    // keeps labels from falling along a path.
    const double reduced = std::max(0.0, (step + there) - here);
    // A cell of the first route is entered at its in node, from which the search can only go back
    // along that route. Other cells need just their out node.
    relax(out, static_cast<Node>(onFirstRoute(to) ? 2 * to : 2 * to + 1), label, reduced);
  }
}

// Dijkstra's search from the place's out node over reduced prices. The surface cost is 0 at each
// refuge, so labels there compare as true prices do, and the first one popped ends the cheapest
// second route. Returns kNone if there is none.
DisjointRoutes::Node DisjointRoutes::searchSecondRoute(std::size_t place) {
  heap_.clear();
  const std::size_t firstEnd = firstCells_.back();
  const auto start = static_cast<Node>(2 * place + 1);
  nodeRound_[static_cast<std::size_t>(start)] = round_;
  label_[static_cast<std::size_t>(start)] = 0;
  parent_[static_cast<std::size_t>(start)] = kNone;
  heap_.emplace_back(0.0, start);
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    const auto [label, node] = heap_.back();
    heap_.pop_back();
    if (label > label_[static_cast<std::size_t>(node)]) continue;  // reached again more cheaply
    const auto cell = static_cast<std::size_t>(node / 2);
    if (node % 2 == 1) {
      // Into the sink: a refuge the first route does not end at.
      if (refugeAt_[cell] != kNone && cell != firstEnd) return node;
      expandOut(cell, label, place);
      continue;
    }
    // An in node of the first route: only back along its arc from the cell before.
    const std::int32_t before = firstPrev_[cell];
    // Going back to the place is pointless: its label is already 0. This also keeps the first
    // route's opening step from being cancelled, which splitRoutes relies on.
    if (before == kNone || static_cast<std::size_t>(before) == place) continue;
    const auto from = static_cast<std::size_t>(before);
    // Undoing a step refunds its price. On the first route the surface costs differ by just that
    // price, so this is 0 but for rounding.
    const double reduced = std::max(0.0, toRefuges_.cost[from] - toRefuges_.cost[cell] - price(from, cell));
    relax(node, static_cast<Node>(2 * from + 1), label, reduced);
  }
  return kNone;
}

// Follows flowNext_ to a refuge, adding up prices from the place's end. The first step is passed
// in because two routes leave the place, while flowNext_ holds one link per cell.
Escapeway DisjointRoutes::routeFrom(std::size_t place, std::int32_t firstStep) {
  Escapeway route;
  route.cells.push_back(grid_->pointAt(place));
  route.cost = 0;
  route.reached.push_back(0);
  std::size_t cell = place;
  for (std::int32_t next = firstStep; next != kNone; next = flowNext_[cell]) {
    if (route.cells.size() > grid_->cellCount()) throw std::logic_error("DisjointRoutes: the flow holds a cycle");
    const auto to = static_cast<std::size_t>(next);
    route.cost += price(cell, to);
    route.cells.push_back(grid_->pointAt(to));
    route.reached.push_back(route.cost);
    cell = to;
  }
  route.refuge = refugeAt_[cell];
  if (route.refuge == kNone) throw std::logic_error("DisjointRoutes: a route of the flow ends short of a refuge");
  return route;
}

// Lays the second path over the first and reads two routes from the result. Say the first is
// P-B-C-D and the search found P-Y-C, back to B, then Z-R: the link B-C is cancelled and B now
// leads to Z, giving P-B-Z-R and P-Y-C-D.
EscapewayPair DisjointRoutes::splitRoutes(std::size_t place, Node end) {
  for (std::size_t k = 1; k + 1 < firstCells_.size(); ++k) {
    flowNext_[firstCells_[k]] = static_cast<std::int32_t>(firstCells_[k + 1]);
  }
  secondNodes_.clear();
  for (Node node = end; node != kNone; node = parent_[static_cast<std::size_t>(node)]) secondNodes_.push_back(node);
  std::reverse(secondNodes_.begin(), secondNodes_.end());
  std::int32_t secondStep = kNone;
  for (std::size_t k = 0; k + 1 < secondNodes_.size(); ++k) {
    const Node a = secondNodes_[k];
    const auto from = static_cast<std::size_t>(a / 2);
    const auto to = static_cast<std::int32_t>(secondNodes_[k + 1] / 2);
    if (static_cast<std::int32_t>(from) == to) continue;  // back through a cell of the first route
    if (a % 2 == 1) {
      // A move forward.
      (from == place ? secondStep : flowNext_[from]) = to;
    } else if (flowNext_[static_cast<std::size_t>(to)] == static_cast<std::int32_t>(from)) {
      // Back along the first route: its arc from `to` cancelled.
      flowNext_[static_cast<std::size_t>(to)] = kNone;
    }
  }
  EscapewayPair pair;
  pair.first = routeFrom(place, firstCells_.size() > 1 ? static_cast<std::int32_t>(firstCells_[1]) : kNone);
  if (end != kNone) pair.second = routeFrom(place, secondStep);
  // Only cells on these two lists were given links, so this returns flowNext_ to all kNone for the
  // next place.
  for (const std::size_t cell : firstCells_) flowNext_[cell] = kNone;
  for (const Node node : secondNodes_) flowNext_[static_cast<std::size_t>(node / 2)] = kNone;
  // Trading tails can leave the route with the first opening step the dearer one; the cheaper is
  // put first.
  if (end != kNone && pair.second.cost < pair.first.cost) std::swap(pair.first, pair.second);
  return pair;
}

EscapewayPair DisjointRoutes::find(Point place) {
  requireOpenInside(*grid_, place, "place");
  // When the counter wraps to 0, old stamps could match a new round, so they are all cleared and
  // counting restarts at 1.
  if (++round_ == 0) {
    std::fill(firstRound_.begin(), firstRound_.end(), 0);
    std::fill(nodeRound_.begin(), nodeRound_.end(), 0);
    round_ = 1;
  }
  const std::size_t cell = grid_->indexOf(place);
  if (toRefuges_.cost[cell] == kUnreached) return {};
  walkFirstRoute(cell);
  // The search reads the links and stamps walkFirstRoute has just written, so the walk must come
  // first.
  return splitRoutes(cell, searchSecondRoute(cell));
}

}  // namespace quorvane
