// The six step prices as the decimal literals a results file shows, for
// tests that pin exact costs.
#pragma once

namespace quorvane::testing {

inline constexpr double kAlongAxis = 1.0;
inline constexpr double kAlongDiag = 1.4142135623730951;
inline constexpr double kAcrossAxis = 2.8284271247461903;
inline constexpr double kAcrossDiag = 4.000000000000001;
inline constexpr double kAgainstAxis = 1599.9999999999998;
inline constexpr double kAgainstDiag = 2262.7416997969517;

}  // namespace quorvane::testing
