// CellRules: what a sweep over cells needs to know of a grid besides its
// flows' values (how they read, the corner rule, a friction), and the one
// question every caller asks before it picks an engine.
#pragma once

#include <span>

#include "grid/cell_grid.hpp"
#include "grid/dense_grid.hpp"

namespace quorvane {

// How a grid's steps are priced beyond their flows and the run's prices.
struct StepRules {
  // The values are folded flows, classified by their true angle.
  bool foldedAngles = false;
  // A diagonal may pass between two cells that are not both open.
  bool cornerCutting = true;
  // The grid has a friction.
  bool friction = false;
  // The grid has an elevation: each step's price times its grade's factor.
  bool slopes = false;

  friend constexpr bool operator==(const StepRules&, const StepRules&) = default;
};

// Whether a sweep over the rectangle's cells (CellSweep) prices every step
// under `rules` as the step graph does, to the bit, so that a caller may
// take it instead of building a step graph: every angle convention, the
// corner rule and a friction (within the bounds every read friction keeps)
// are; slopes are not, whose prices the step graph keeps per move. The step
// graph stays for the runs that sweep one grid many times.
constexpr bool cellSweepCovers(const StepRules& rules) { return !rules.slopes; }

// The value of a padded friction (CellRules::frictionPadded) around the
// rectangle and on rock.
inline constexpr double kCellSweepPad = 1.0;

// The rules of a grid, and with them its friction, for a cell sweep.
struct CellRules {
  StepRules rules;
  // Per cell, row-major; empty for none. Read for open cells only.
  std::span<const double> friction;
  // The same kept in floats (each the double it reads back as), given
  // instead of `friction`.
  std::span<const float> frictionSingle;
  // Whether the friction given is laid out as a cell sweep keeps it, which
  // then reads it in place instead of a copy of its own: width + 1 values
  // before the rectangle's cells and width + 1 after, and every value that
  // is not an open cell's 1 (kCellSweepPad).
  bool frictionPadded = false;
  // With slopes, each cell's elevation by index and how it prices steps.
  std::span<const double> elevation{};
  const SlopeRule* slope = nullptr;

  static CellRules of(const DenseGrid& grid) { return of(grid.cells()); }
  static CellRules of(const CellGrid& grid) {
    return CellRules{StepRules{grid.angles != AngleConvention::kPlain, grid.cornerCutting, !grid.friction.empty(),
                               !grid.elevation.empty()},
                     grid.friction,
                     {},
                     false,
                     grid.elevation,
                     &grid.slope};
  }
};

inline bool cellSweepCovers(const DenseGrid& grid) { return cellSweepCovers(CellRules::of(grid).rules); }

}  // namespace quorvane
