// matrix_rows POINTS [one-by-one|batched|measured]: every row of the
// all-pairs matrix, as the Python module computes them (BatchCosts, sources
// grouped by batchOrder, batches in spreadBatches order), on one thread,
// into one reused batch of rows.
// The second argument forces how each batch is computed (default: measured).
// Prints rows_seconds=<s> to stderr and, to stdout, the count and sum of the
// finite costs: the count equals search_only's; the sum, added in another
// order, may differ from its sum in the last digits.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/batch_costs.hpp"
#include "search/cost_engine.hpp"

int main(int argc, char** argv) {
  using namespace quorvane;
  const std::string_view tactic = argc == 3 ? argv[2] : "measured";
  if (argc < 2 || argc > 3 || (tactic != "one-by-one" && tactic != "batched" && tactic != "measured")) {
    std::fprintf(stderr, "usage: %s POINTS [one-by-one|batched|measured]\n", argv[0]);
    return 2;
  }
  try {
    const PointsFile file = readPointsFile(argv[1]);
    const DenseGrid grid(file);
    const CostModel model(grid, Engine::kFast);
    BatchCosts costs(model);
    if (tactic != "measured") {
      costs.useTactic(tactic == "batched" ? BatchCosts::Tactic::kBatched : BatchCosts::Tactic::kOneByOne);
    }
    const std::size_t n = grid.openPoints().size();
    std::vector<std::size_t> sources(n);
    std::iota(sources.begin(), sources.end(), std::size_t{0});
    const std::vector<std::size_t> order = batchOrder(model, sources);

    constexpr std::size_t kBatch = BatchCosts::kBatch;
    std::vector<double> buffer(kBatch * n);
    std::array<std::span<double>, kBatch> rows;
    for (std::size_t k = 0; k < kBatch; ++k) rows[k] = std::span<double>(buffer).subspan(k * n, n);
    std::array<std::size_t, kBatch> batch{};
    std::chrono::duration<double> computing{0};
    double checksum = 0.0;
    std::size_t reached = 0;
    const std::vector<std::size_t> batches = spreadBatches((n + kBatch - 1) / kBatch);
    for (const std::size_t b : batches) {
      const std::size_t first = b * kBatch;
      const std::size_t count = std::min(kBatch, n - first);
      std::copy_n(order.begin() + static_cast<std::ptrdiff_t>(first), count, batch.begin());
      const auto began = std::chrono::steady_clock::now();
      costs.compute({batch.data(), count}, {rows.data(), count}, -1.0);
      computing += std::chrono::steady_clock::now() - began;
      for (std::size_t k = 0; k < count; ++k) {
        for (const double c : rows[k]) {
          if (c >= 0.0) {
            checksum += c;
            ++reached;
          }
        }
      }
    }
    std::printf("sources=%zu reached=%zu checksum=%.17g\n", n, reached, checksum);
    std::fprintf(stderr, "rows_seconds=%.6f\n", computing.count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "matrix_rows: %s\n", e.what());
    return 1;
  }
  return 0;
}
