// DisjointRoutes: for a place, the two routes of least total cost to two
// different refuges that share no cell but the place (two escapeways).
//
// Each cell is split into an in and an out node joined by an arc of capacity
// one, every refuge's out node joins a super-sink, and two units of flow are
// sent from the place's out node to the sink at least cost (Suurballe's
// algorithm). The first unit is the place's escape route, walked off one
// surface swept toward every refuge. That surface's costs d(v) are also the
// potential of the second search: every arc's reduced price c(u,v) + d(v) -
// d(u) is not negative, and every arc on the first route, turned round, is
// zero, so the second unit is one Dijkstra search from the place over the
// residual graph, drawn toward the refuges as an A* search would be, which
// settles only the cells cheaper than the second route by those prices. The
// two units' arcs, those the second took back from the first cancelled, are
// then split into the two routes.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/cost_surface.hpp"
#include "search/step_cost.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// One route of a place's pair.
struct Escapeway {
  // The cells in travel order, the place first and its refuge last; empty
  // for none.
  std::vector<Point> cells;
  // Its steps' prices summed in travel order from the place; +infinity for none.
  double cost = std::numeric_limits<double>::infinity();
  // Parallel to cells: the steps' prices summed in travel order from the
  // place up to each cell (0 at the place, `cost` at the refuge).
  std::vector<double> reached;
  // The index into the refuges of the refuge it ends at (the first listed of
  // those on that cell); -1 for none.
  std::int32_t refuge = -1;
};

// A place's two escapeways, the cheaper first (of two equal, the one the
// first route's walk begins). `second` is empty when no second route shares
// no cell with the first but the place, and both are when no refuge can be
// reached.
struct EscapewayPair {
  Escapeway first;
  Escapeway second;
};

class DisjointRoutes {
 public:
  // The pairs over `grid`, its steps priced by `prices` (the eight moves, the
  // grid's angles, friction and corner rule), to `refuges`, which must be
  // open cells inside the rectangle, at least one (std::invalid_argument
  // otherwise). Sweeps the surface toward the refuges and sizes every buffer
  // the searches reuse.
  DisjointRoutes(const DenseGrid& grid, std::span<const Point> refuges, const StepPrices& prices);

  // The pair of least total cost from `place`, an open cell inside the
  // rectangle (std::invalid_argument otherwise). A place that is a refuge has
  // the route of that one cell, at cost 0, as its first. Allocates only the
  // routes it returns.
  EscapewayPair find(Point place);

  // The bytes a DisjointRoutes over `cells` cells holds, its surface included.
  static std::uint64_t bytesFor(std::uint64_t cells);

 private:
  // A node of the split graph: a cell's index times two, plus one for its out
  // node. A cell off the first route has one node, its out node.
  using Node = std::int32_t;
  static constexpr std::int32_t kNone = -1;

  void walkFirstRoute(std::size_t place);
  // The out node of the refuge cell the second search ends at; kNone if none.
  Node searchSecondRoute(std::size_t place);
  void relax(Node from, Node to, double label, double reducedPrice);
  void expandOut(std::size_t cell, double label, std::size_t place);
  // The flow's routes, split at the place; `end` the second search's end.
  EscapewayPair splitRoutes(std::size_t place, Node end);
  Escapeway routeFrom(std::size_t place, std::int32_t firstStep);
  bool onFirstRoute(std::size_t cell) const { return firstRound_[cell] == round_; }
  double price(std::size_t from, std::size_t to) const;

  const DenseGrid* grid_;
  StepCost stepCost_;
  CostSurface toRefuges_;                  // d(v), and each cell's first step toward a refuge
  std::vector<std::int32_t> refugeAt_;     // per cell: the first listed refuge there, or -1
  std::vector<std::uint32_t> firstRound_;  // per cell: the round whose first route holds it
  std::vector<std::int32_t> firstNext_;    // per cell on the first route: the next cell, or -1
  std::vector<std::int32_t> firstPrev_;    // per cell on the first route: the cell before, or -1
  std::vector<std::int32_t> flowNext_;     // per cell in the flow: the next cell, or -1
  std::vector<std::uint32_t> nodeRound_;   // per node: the round whose search labelled it
  std::vector<double> label_;              // per node: the search's reduced cost from the place
  std::vector<Node> parent_;               // per node: the node it was reached from
  std::vector<std::size_t> firstCells_;    // the first route's cells this round
  std::vector<Node> secondNodes_;          // the second route's nodes this round, place first
  std::vector<std::pair<double, Node>> heap_;
  std::uint32_t round_ = 0;
};

}  // namespace quorvane
