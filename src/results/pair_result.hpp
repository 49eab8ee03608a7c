// PairResult: one row of the results file.
#pragma once

#include "grid/point.hpp"

namespace quorvane {

// The least flow-aware cost from start to goal (0 for a point with itself,
// -1 when the goal cannot be reached) and their straight-line distance.
struct PairResult {
  Point start;
  Point goal;
  double cost = 0.0;
  double distance = 0.0;
};

}  // namespace quorvane
