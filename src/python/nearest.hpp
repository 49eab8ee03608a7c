// Picking a source's k nearest targets out of its row of costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane::python {

// Fills `indices` and `costs` (k entries each) with the targets of least cost
// in `row`, cheapest first, ties by target order. Entry j of `row` is target
// j, which is open point (*targets)[j], or open point j when `targets` is
// null; targets that are the open point `source` itself and unreachable ones
// (+inf) are never chosen. When fewer than k remain, the rest is -1 and +inf.
// `scratch` is reused from call to call.
void selectNearest(std::span<const double> row, const std::vector<std::size_t>* targets, std::size_t source,
                   std::span<std::int64_t> indices, std::span<double> costs, std::vector<std::size_t>& scratch);

}  // namespace quorvane::python
