// PairResult: one row of the results file.
#pragma once

#include "grid/point.hpp"

namespace quorvane {

// The least flow-aware cost from source to target (0 for a point with itself,
// -1 when the target cannot be reached) and their straight-line distance.
struct PairResult {
  Point source;
  Point target;
  double cost = 0.0;
  double distance = 0.0;
};

}  // namespace quorvane
