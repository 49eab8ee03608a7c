// SweepProgress: how a long sweep tells its caller how far it has come.
#pragma once

#include <cstddef>
#include <functional>

namespace quorvane {

// Called from inside a sweep, between buckets, with the number of cells the
// run has settled so far, once every kSweepProgressEvery settled cells or so:
// rarely enough that what it does (a clock read, a line on the terminal)
// costs the sweep nothing it would notice.
using SweepProgress = std::function<void(std::size_t settledCells)>;
inline constexpr std::size_t kSweepProgressEvery = 4096;

}  // namespace quorvane
