// The six standard step prices as the decimal literals a results file shows,
// for tests that pin exact costs; and chosen price sets at the edges of what
// a run accepts, for tests that must hold whatever the prices.
#pragma once

#include <vector>

#include "search/step_price.hpp"

namespace quorvane::testing {

inline constexpr double kAlongAxis = 1.0;
inline constexpr double kAlongDiag = 1.4142135623730951;
inline constexpr double kAcrossAxis = 2.8284271247461903;
inline constexpr double kAcrossDiag = 4.000000000000001;
inline constexpr double kAgainstAxis = 1599.9999999999998;
inline constexpr double kAgainstDiag = 2262.7416997969517;

// Chosen prices (with, across, against): every bound, classes out of order,
// and detours that come within the step graph's margin of the move they
// would replace, or within a rounding of it.
inline std::vector<StepPrices> chosenPrices() {
  return {
      StepPrices::fromAxis(1, 1, 1),           // every step its length: ties everywhere
      StepPrices::fromAxis(2800, 2800, 2800),  // the dearest everywhere
      StepPrices::fromAxis(1, 2800, 2800),     // only with the flow is cheap
      StepPrices::fromAxis(2800, 1, 1),        // with the flow is the dearest
      StepPrices::fromAxis(1, 1, 2800),
      StepPrices::fromAxis(1.5, 1, 1.25),
      // A diagonal across or against costs 2.0000000000000004, a hair above
      // two axis steps with the flow.
      StepPrices::fromAxis(1, 1.4142135623730951, 1.4142135623730951),
      // Diagonals of 2.008 and 2.022: one within the margin of two axis steps
      // with the flow, one just beyond it.
      StepPrices::fromAxis(1, 1.42, 1.43),
  };
}

}  // namespace quorvane::testing
