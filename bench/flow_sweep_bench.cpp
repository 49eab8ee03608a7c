// flow_sweep_bench: FlowSweep::run on one thread, one source per iteration,
// cycling through every open point of a generated grid, without (/0) and
// with (/1) a stop flag to look at. Besides the time per sweep it reports
// per_settled (CPU time per cell settled) and per_move (CPU time per
// step-graph move out of a settled cell, i.e. per relaxation tried).
//   open64      64x64, every cell open, angles multiples of 45
//   blocked100  100x100, about a quarter of the cells blocked
//   drifts200   200x200 of rock with two-wide drifts every 20 rows and a
//               cross-cut every 40 columns: about 12% open, as in a real mine
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"

namespace {

using namespace quorvane;

constexpr std::array<std::int32_t, 8> kCompass = {-135, -90, -45, 0, 45, 90, 135, 180};

// Every cell of a size x size square is listed unless it is rock; `rock`
// decides per cell. Open cells get a random compass angle.
template <typename Rock>
PointsFile makeGrid(std::int32_t size, std::uint32_t seed, Rock rock) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pick(0, kCompass.size() - 1);
  PointsFile file;
  file.maxX = size - 1;
  file.maxY = size - 1;
  for (std::int32_t y = 0; y < size; ++y) {
    for (std::int32_t x = 0; x < size; ++x) {
      const bool corner = x == size - 1 && y == size - 1;  // keeps the rectangle full size
      if (!corner && rock(x, y, unit(rng))) continue;      // rock: not listed
      file.rows.push_back(PointRow{Point{x, y}, kCompass[pick(rng)]});
    }
  }
  return file;
}

// Per source: cells settled and moves relaxed, counted once outside the timing.
struct Work {
  std::size_t settled = 0;
  std::size_t moves = 0;
};

// With state.range(0) == 1 every run is given a stop flag that is never
// set, for the cost of looking at it.
void runSweeps(benchmark::State& state, const PointsFile& file) {
  const DenseGrid grid(file);
  const StepGraph graph(grid, StepPrices());
  FlowSweep sweep(grid, graph);
  const auto& open = grid.openPoints();
  const auto& angles = grid.openAngles();

  std::vector<Work> work(open.size());
  for (std::size_t s = 0; s < open.size(); ++s) {
    sweep.run(open[s], angles[s]);
    work[s].settled = sweep.settledCount();
    for (StepGraph::NodeId n = 0; n < graph.nodeCount(); ++n) {
      if (sweep.costTo(n) != FlowSweep::kUnreached) work[s].moves += graph.movesFrom(n).size();
    }
  }

  std::size_t next = 0;
  double settled = 0;
  double relaxed = 0;
  const std::atomic<bool> neverSet{false};
  SweepLimits limits;
  if (state.range(0) == 1) limits.stop = &neverSet;
  for (auto _ : state) {
    sweep.run(open[next], angles[next], limits);
    benchmark::DoNotOptimize(sweep.costTo(0));
    settled += static_cast<double>(work[next].settled);
    relaxed += static_cast<double>(work[next].moves);
    next = next + 1 == open.size() ? 0 : next + 1;
  }
  // kIsRate | kInvert: CPU seconds per unit (CPU time rather than wall time,
  // so a busy shared machine skews it less), printed as e.g. "35.2ns".
  const auto perUnit = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
  state.counters["cells"] = static_cast<double>(grid.cellCount());
  state.counters["per_settled"] = benchmark::Counter(settled, perUnit);
  state.counters["per_move"] = benchmark::Counter(relaxed, perUnit);
}

void BM_SweepOpen64(benchmark::State& state) {
  static const PointsFile file = makeGrid(64, 64, [](std::int32_t, std::int32_t, double) { return false; });
  runSweeps(state, file);
}
BENCHMARK(BM_SweepOpen64)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SweepBlocked100(benchmark::State& state) {
  static const PointsFile file = makeGrid(100, 100, [](std::int32_t, std::int32_t, double u) { return u < 0.25; });
  runSweeps(state, file);
}
BENCHMARK(BM_SweepBlocked100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SweepDrifts200(benchmark::State& state) {
  static const PointsFile file =
      makeGrid(200, 200, [](std::int32_t x, std::int32_t y, double) { return y % 20 > 1 && x % 40 != 0; });
  runSweeps(state, file);
}
BENCHMARK(BM_SweepDrifts200)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
