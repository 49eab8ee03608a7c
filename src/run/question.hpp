// The sources and targets a run asks about: every open point, or the points
// listed in a file the user gave, each checked against the grid.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane {

// Open-point indices of the points listed at `listPath`, in its order; all
// of them when `listPath` is empty. The list may name cells or map points
// (see readCells); `geo` places the grid on the map. A listed point that
// is not an open point of the grid is refused (InputError) naming the list's
// file and line, or feature. Reading the list ends with Interrupted once
// `stop` is set.
std::vector<std::size_t> resolvePointList(const std::string& listPath, const DenseGrid& grid, const GeoReference& geo,
                                          const std::string& pointsPath, const std::atomic<bool>* stop = nullptr);

// A 64-bit hash of a list of open-point indices, for the run identity.
std::uint64_t hashOfIndices(const std::vector<std::size_t>& indices);

}  // namespace quorvane
