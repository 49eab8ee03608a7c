// The k nearest targets of one row.
#include "python/nearest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::python {

void selectNearest(std::span<const double> row, const std::vector<std::size_t>* targets, std::size_t source,
                   std::span<std::int64_t> indices, std::span<double> costs, std::vector<std::size_t>& scratch) {
  scratch.clear();
  for (std::size_t j = 0; j < row.size(); ++j) {
    const std::size_t point = targets == nullptr ? j : (*targets)[j];
    if (point != source && std::isfinite(row[j])) scratch.push_back(j);
  }
  const std::size_t chosen = std::min(scratch.size(), indices.size());
  // The candidates are in target order, so comparing indices breaks ties by it.
  std::partial_sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(chosen), scratch.end(),
                    [&](std::size_t a, std::size_t b) { return row[a] < row[b] || (row[a] == row[b] && a < b); });
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = i < chosen ? static_cast<std::int64_t>(scratch[i]) : -1;
    costs[i] = i < chosen ? row[scratch[i]] : std::numeric_limits<double>::infinity();
  }
}

}  // namespace quorvane::python
