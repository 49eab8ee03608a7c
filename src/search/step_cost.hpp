// StepCost: the price of one step on one grid, with all the grid says about
// steps besides its flows' values: how they read, its friction, its corner rule.
#pragma once

#include <cstdint>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// The engines that do not read a StepGraph's own table (the reference A*,
// the walk back along a route, the backlinks of a cost surface, a source
// outside the rectangle) price steps with this, to the same doubles.
class StepCost {
 public:
  StepCost(const DenseGrid& grid, const StepPrices& prices) : grid_(&grid), prices_(prices) {}

  // The price of the step from `from` to its neighbour `to`, which lies in the
  // rectangle, the cell left having flow `flow`; +infinity when the grid
  // forbids cutting corners and the step is a diagonal past a cell that is
  // not open. With a friction, `from` must lie in the rectangle too.
  double operator()(Point from, Point to, std::int32_t flow) const;

  const StepPrices& prices() const { return prices_; }

 private:
  bool open(std::int64_t x, std::int64_t y) const;

  const DenseGrid* grid_;
  StepPrices prices_;
};

}  // namespace quorvane
