// StepCost: the price of one step on one grid, with all the grid says about
// steps besides its flows' values: how they read, its friction, its corner rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "search/cell_rules.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// The engines that do not read a StepGraph's own table (the reference A*,
// the walk back along a route, the backlinks of a cost surface, a source
// outside the rectangle) price steps with this, to the same doubles.
class StepCost {
 public:
  StepCost(const DenseGrid& grid, const StepPrices& prices)
      : StepCost(grid.values(), grid.width(), CellRules::of(grid), prices) {}
  // The same over the rectangle `values`, `width` cells a row, read by `rules`.
  StepCost(std::span<const std::int32_t> values, std::size_t width, const CellRules& rules, const StepPrices& prices)
      : values_(values),
        width_(width),
        maxX_(static_cast<std::int64_t>(width) - 1),
        maxY_(width == 0 ? -1 : static_cast<std::int64_t>(values.size() / width) - 1),
        rules_(rules),
        prices_(prices) {}

  // The price of the step from `from` to its neighbour `to`, which lies in the
  // rectangle, the cell left having flow `flow`; +infinity when the grid
  // forbids cutting corners and the step is a diagonal past a cell that is
  // not open. With a friction, `from` must lie in the rectangle too.
  double operator()(Point from, Point to, std::int32_t flow) const;

  const StepPrices& prices() const { return prices_; }

 private:
  bool open(std::int64_t x, std::int64_t y) const;
  std::size_t indexOf(Point p) const { return static_cast<std::size_t>(p.y) * width_ + static_cast<std::size_t>(p.x); }

  std::span<const std::int32_t> values_;
  std::size_t width_;
  std::int64_t maxX_;
  std::int64_t maxY_;
  CellRules rules_;
  StepPrices prices_;
};

}  // namespace quorvane
