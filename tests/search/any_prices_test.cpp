// Prices and frictions of any positive finite size, however far they spread:
// every engine's costs against a plain Bellman-Ford relaxation over the
// explicit eight-neighbour graph, written here from the step rules alone, to
// the bit. A label-correcting relaxation needs no order and no queue, and its
// fixed point is the least double sum along a path, added in path order
// (from the source; toward targets, from the target's end), because each
// rounding is monotone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/flow_angles.hpp"
#include "search/batch_costs.hpp"
#include "search/bucket_queue.hpp"
#include "search/cost_engine.hpp"
#include "search/cost_surface.hpp"
#include "search/flow_sweep.hpp"
#include "search/route_search.hpp"
#include "search/step_graph.hpp"
#include "search/step_price.hpp"
#include "search/target_sweeps.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// How a case's queue should come out.
enum class Kind { kPlainRing, kScaledRing, kHeap };

struct Case {
  const char* name;
  StepPrices prices;
  // Frictions log-uniform from `leastFriction` to `dearestFriction`, or with
  // `twoValued` only those two; none when both are 0.
  double leastFriction;
  double dearestFriction;
  bool twoValued;
  Kind kind;
  // Whether a cheap step can vanish in the rounding of a vast cost, so that
  // walking a route back by its costs is no longer defined: costs only.
  bool costsOnly = false;
};

const StepPrices kStandard;
// Minutes a cell, against the flow 1400 times dearer.
const StepPrices kMinutes = StepPrices::fromAxis(0.028, 0.028 * 2.8, 0.028 * 1400);
// Seconds a cell at the standard ratios.
const StepPrices kSeconds = StepPrices::fromAxis(0.028, 0.028 * 2.8284271247461903, 0.028 * 1600);
const StepPrices kEven = StepPrices::fromAxis(1, 1, 1);

const Case kCases[] = {
    {"standard prices", kStandard, 0, 0, false, Kind::kPlainRing},
    {"standard prices, friction 1 to 1.75", kStandard, 1, 1.75, false, Kind::kPlainRing},
    {"0.028 a cell", kMinutes, 0, 0, false, Kind::kScaledRing},
    {"0.028 a cell at the standard ratios", kSeconds, 0, 0, false, Kind::kScaledRing},
    {"millionths", StepPrices::fromAxis(1e-6, 3e-6, 2e-6), 0, 0, false, Kind::kScaledRing},
    {"dear prices", StepPrices::fromAxis(5000, 1e4, 3e6), 0, 0, false, Kind::kScaledRing},
    {"friction 0.3 to 0.5", kEven, 0.3, 0.5, false, Kind::kScaledRing},
    {"standard prices, friction 0.5 to 2", kStandard, 0.5, 2, false, Kind::kHeap},
    {"standard prices, friction 0.001 to 10000", kStandard, 0.001, 1e4, false, Kind::kHeap},
    {"0.028 a cell, friction 1e-6 to 1e6", kMinutes, 1e-6, 1e6, false, Kind::kHeap},
    {"friction 0.001 or 100000", kEven, 1e-3, 1e5, true, Kind::kHeap},
    {"huge and tiny prices", StepPrices::fromAxis(1e-5, 1e9, 3), 0, 0, false, Kind::kHeap},
    {"friction 1e-200 or 1e200", kMinutes, 1e-200, 1e200, true, Kind::kHeap, true},
};

struct Rules {
  AngleConvention angles;
  bool cornerCutting;
};

// A width x height grid read by `rules`, a share of it rock, with the case's
// friction (NaN on rock, as a read friction leaves it).
DenseGrid randomGrid(std::mt19937& random, const Case& c, const Rules& rules, int width, int height) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  PointsFile points;
  points.maxX = width - 1;
  points.maxY = height - 1;
  points.angles = rules.angles;
  points.cornerCutting = rules.cornerCutting;
  const double rockShare = 0.15 * unit(random);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::int32_t flow = kBlockedCell;
      if (unit(random) >= rockShare) {
        if (rules.angles == AngleConvention::kPlain) {
          flow = static_cast<std::int32_t>(random() % 3 == 0 ? 45 * static_cast<int>(random() % 8) - 135
                                                             : static_cast<int>(random() % 1000) - 500);
          if (flow == kBlockedCell) flow = 0;
        } else if (rules.angles == AngleConvention::kD8) {
          flow = foldedFlowOf(static_cast<double>(1 << (random() % 8)), rules.angles);
        } else {
          flow = foldedFlowOf(unit(random) * 1000 - 500, rules.angles);
        }
      }
      points.rows.push_back(PointRow{Point{x, y}, flow});
    }
  }
  if (c.dearestFriction > 0) {
    const double span = std::log(c.dearestFriction / c.leastFriction);
    for (const PointRow& row : points.rows) {
      double f = c.twoValued ? (random() % 2 == 0 ? c.leastFriction : c.dearestFriction)
                             : std::min(c.dearestFriction, c.leastFriction * std::exp(span * unit(random)));
      if (row.value == kBlockedCell) f = std::nan("");
      points.friction.push_back(f);
    }
  }
  return DenseGrid(points);
}

// The explicit graph: every allowed step between open cells, priced from the
// step rules.
struct Step {
  std::size_t from;
  std::size_t to;
  double price;
};

std::vector<Step> explicitSteps(const DenseGrid& grid, const StepPrices& prices) {
  const auto open = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x <= grid.maxX() && y <= grid.maxY() &&
           grid.values()[grid.indexOf(Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)})] !=
               kBlockedCell;
  };
  std::vector<Step> steps;
  for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
    const Point p = grid.pointAt(cell);
    if (!open(p.x, p.y)) continue;
    const std::int32_t flow = grid.values()[cell];
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if ((dx == 0 && dy == 0) || !open(p.x + dx, p.y + dy)) continue;
        const bool diagonal = dx != 0 && dy != 0;
        if (diagonal && !grid.cornerCutting() && !(open(p.x + dx, p.y) && open(p.x, p.y + dy))) continue;
        const StepClass stepClass =
            grid.foldedAngles() ? classifyStepByAngle(dx, dy, flow) : classifyStep(dx, dy, flow);
        const std::size_t to = grid.indexOf(Point{p.x + dx, p.y + dy});
        double price = prices.of(stepClass, diagonal);
        if (!grid.friction().empty()) price = price * ((grid.friction()[cell] + grid.friction()[to]) / 2);
        steps.push_back(Step{cell, to, price});
      }
    }
  }
  return steps;
}

// Bellman-Ford from `sources` (cost 0 each) until nothing changes: from the
// sources, label[to] = label[from] + price; toward them, label[from] = price
// + label[to].
std::vector<double> relaxed(const DenseGrid& grid, const std::vector<Step>& steps, std::span<const std::size_t> sources,
                            bool toward) {
  std::vector<double> label(grid.cellCount(), kInf);
  for (const std::size_t s : sources) label[s] = 0.0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const Step& step : steps) {
      const std::size_t at = toward ? step.from : step.to;
      const double through = toward ? step.price + label[step.to] : label[step.from] + step.price;
      if (through < label[at]) {
        label[at] = through;
        changed = true;
      }
    }
  }
  return label;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

std::size_t cellOf(const DenseGrid& grid, std::size_t point) { return grid.indexOf(grid.openPoints()[point]); }

// Every cell's cost and the reference's, bit for bit.
void expectSameCosts(const std::vector<double>& got, const std::vector<double>& want, const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t cell = 0; cell < want.size(); ++cell) {
    ASSERT_EQ(bits(got[cell]), bits(want[cell]))
        << where << ", cell " << cell << ": " << got[cell] << " against " << want[cell];
  }
}

// The all-pairs rows: one sweep per source, and the batches of 32.
void expectRows(const DenseGrid& grid, const StepPrices& prices, const std::vector<Step>& steps,
                const std::string& where) {
  const CostModel model(grid, Engine::kFast, CostQuestion::allPairs(grid), prices);
  const std::size_t n = grid.openPoints().size();
  std::vector<double> want(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t source = cellOf(grid, i);
    const std::vector<double> costs = relaxed(grid, steps, {&source, 1}, false);
    for (std::size_t j = 0; j < n; ++j) want[i * n + j] = costs[cellOf(grid, j)];
  }
  const std::atomic<bool> noStop{false};
  const auto block = makeBlockCosts(model);
  std::vector<double> row(n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(block->compute(i, row, noStop, kInf));
    expectSameCosts(
        row,
        {want.begin() + static_cast<std::ptrdiff_t>(i * n), want.begin() + static_cast<std::ptrdiff_t>((i + 1) * n)},
        where + ", row " + std::to_string(i));
  }
  BatchCosts batches(model);
  batches.useTactic(BatchCosts::Tactic::kBatched);
  std::vector<double> all(n * n, 12345.0);
  std::vector<std::size_t> sources(n);
  std::iota(sources.begin(), sources.end(), std::size_t{0});
  for (std::size_t first = 0; first < n; first += BatchCosts::kBatch) {
    const std::span<const std::size_t> batch =
        std::span(sources).subspan(first, std::min(BatchCosts::kBatch, n - first));
    std::vector<std::span<double>> out;
    for (const std::size_t i : batch) out.push_back(std::span(all).subspan(i * n, n));
    ASSERT_TRUE(batches.compute(batch, out, kInf));
  }
  expectSameCosts(all, want, where + ", batched rows");
  // Toward each target, summed from its end: the targets' sweeps.
  const TargetSweeps byTargets(model, sources);
  TargetColumn column(byTargets);
  std::vector<double> got(n);
  for (std::size_t j = 0; j < std::min<std::size_t>(n, 6); ++j) {
    const std::size_t target = cellOf(grid, j);
    const std::vector<double> costs = relaxed(grid, steps, {&target, 1}, true);
    std::vector<double> toTarget(n);
    for (std::size_t i = 0; i < n; ++i) toTarget[i] = costs[cellOf(grid, i)];
    ASSERT_TRUE(column.compute(j, got, noStop));
    expectSameCosts(got, toTarget, where + ", column " + std::to_string(j));
  }
}

// The surfaces from and toward a few cells, whole and cut off, by the cell
// sweep and by the step graph's, and one source's sweep both ways of
// queueing; and a route's cost.
void expectSurfaces(std::mt19937& random, const DenseGrid& grid, const Case& c, const std::vector<Step>& steps,
                    const std::string& where) {
  const std::size_t n = grid.openPoints().size();
  std::vector<std::size_t> sourceCells;
  std::vector<Point> sources;
  for (std::size_t k = 0; k < 1 + random() % 3; ++k) {
    sources.push_back(grid.openPoints()[random() % n]);
    sourceCells.push_back(grid.indexOf(sources.back()));
  }
  for (const SweepDirection direction : {SweepDirection::kFromSources, SweepDirection::kToTargets}) {
    const bool toward = direction == SweepDirection::kToTargets;
    const std::vector<double> want = relaxed(grid, steps, sourceCells, toward);
    SurfaceParts parts;
    parts.direction = direction;
    const std::string here = where + (toward ? ", toward" : ", from");
    expectSameCosts(computeCostSurface(grid, sources, c.prices, kInf, parts).cost, want, here);
    expectSameCosts(computeCostSurfaceOverStepGraph(grid, sources, c.prices, kInf, parts).cost, want,
                    here + " over the step graph");
    // Cut off at a reached cell's cost: every cell no dearer is there, the rest not.
    std::vector<double> reached;
    for (const double cost : want) {
      if (cost != kInf) reached.push_back(cost);
    }
    const double maxCost = reached[random() % reached.size()];
    std::vector<double> within = want;
    for (double& cost : within) cost = cost <= maxCost ? cost : kInf;
    expectSameCosts(computeCostSurface(grid, sources, c.prices, maxCost, parts).cost, within, here + ", cut off");
    expectSameCosts(computeCostSurfaceOverStepGraph(grid, sources, c.prices, maxCost, parts).cost, within,
                    here + ", cut off, over the step graph");
  }
  const StepGraph graph(grid, c.prices);
  FlowSweep sweep(grid, graph);
  const std::vector<double> want = relaxed(grid, steps, {sourceCells.data(), 1}, false);
  for (const FlowSweep::Tactic tactic : {FlowSweep::Tactic::kBatched, FlowSweep::Tactic::kDirect}) {
    sweep.useTactic(tactic);
    ASSERT_TRUE(sweep.run(sources[0], grid.values()[sourceCells[0]]));
    std::vector<double> got(grid.cellCount());
    for (std::size_t cell = 0; cell < got.size(); ++cell) got[cell] = sweep.costToCell(cell);
    expectSameCosts(got, want, where + ", one sweep");
  }
  if (c.costsOnly) return;
  const std::size_t to = sourceCells.back();
  const SearchResult route = findRoute(grid, sources[0], grid.pointAt(to), c.prices);
  if (want[to] == kInf) {
    EXPECT_TRUE(route.path.empty()) << where << ", no route";
    return;
  }
  ASSERT_EQ(bits(route.cost), bits(want[to])) << where << ", route";
  // Its steps, summed in path order, are its cost.
  double sum = 0;
  for (std::size_t k = 1; k < route.path.size(); ++k) {
    const std::size_t from = grid.indexOf(route.path[k - 1]);
    const std::size_t next = grid.indexOf(route.path[k]);
    const auto step =
        std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.from == from && s.to == next; });
    ASSERT_NE(step, steps.end()) << where << ", route step " << k;
    sum += step->price;
  }
  EXPECT_EQ(bits(sum), bits(route.cost)) << where << ", route's sum";
}

TEST(AnyPrices, EveryEngineGivesTheRelaxationsCostsToTheBit) {
  const Rules allRules[] = {{AngleConvention::kPlain, true},
                            {AngleConvention::kPlain, false},
                            {AngleConvention::kMath, true},
                            {AngleConvention::kAzimuth, false},
                            {AngleConvention::kD8, true}};
  std::mt19937 random(20270104);
  std::size_t heaps = 0;
  std::size_t scaled = 0;
  for (const Case& c : kCases) {
    for (const Rules& rules : allRules) {
      for (int trial = 0; trial < 3; ++trial) {
        const int width = 1 + static_cast<int>(random() % 14);
        const int height = trial == 2 ? 24 : 1 + static_cast<int>(random() % 14);
        const DenseGrid grid = randomGrid(random, c, rules, width, height);
        if (grid.openPoints().empty()) continue;
        const std::string where = std::string(c.name) + ", " + std::string(angleConventionName(rules.angles)) +
                                  (rules.cornerCutting ? "" : ", no corner cutting") + ", trial " +
                                  std::to_string(trial) + " (" + std::to_string(width) + " x " +
                                  std::to_string(height) + ")";
        const StepGraph graph(grid, c.prices);
        const QueueShape shape = graph.queueShape();
        // The kind the case stands for, whenever its grid has a step of each end.
        if (c.kind == Kind::kPlainRing) {
          EXPECT_EQ(shape, QueueShape{}) << where;
        }
        if (c.kind == Kind::kScaledRing) {
          EXPECT_FALSE(shape.heap) << where;
        }
        heaps += shape.heap ? 1 : 0;
        scaled += !shape.heap && shape.scale != 1.0 ? 1 : 0;
        const std::vector<Step> steps = explicitSteps(grid, c.prices);
        expectSurfaces(random, grid, c, steps, where);
        if (trial == 0) expectRows(grid, c.prices, steps, where);
        if (HasFatalFailure()) return;
      }
    }
  }
  // Both of the new ways were taken, many times.
  EXPECT_GT(heaps, 50u);
  EXPECT_GT(scaled, 40u);
}

// The standard prices keep the plain one-unit ring, with or without the
// frictions they always took; just past those, the queue changes shape.
// The ring's shape for steps from `leastStep`: units a little finer than it.
QueueShape ringFrom(double leastStep) { return QueueShape{QueueShape::kStepUnits * (1 + 0x1p-52) / leastStep, false}; }

TEST(AnyPrices, TheStandardPricesKeepThePlainRing) {
  EXPECT_EQ(queueShapeFor(kStandard, 1.0, 1.0), QueueShape{});
  EXPECT_EQ(queueShapeFor(kStandard, 1.0, 1.75), QueueShape{});
  EXPECT_EQ(queueShapeFor(StepPrices::fromAxis(1, 2800, 1), 1.0, 1.0), QueueShape{});
  EXPECT_EQ(queueShapeFor(kStandard, 1.0, 1.76), (QueueShape{1.0, true}));
  EXPECT_EQ(queueShapeFor(kStandard, 0.999, 1.0), ringFrom(0.999));
  EXPECT_EQ(queueShapeFor(kStandard, 0.5, 1.74), (QueueShape{1.0, true}));  // a spread of 7874
  EXPECT_EQ(queueShapeFor(kMinutes, 1.0, 1.0), ringFrom(0.028));
  EXPECT_EQ(queueShapeFor(kSeconds, 1.0, 1.0), ringFrom(0.028));
  EXPECT_EQ(queueShapeFor(kEven, 0.3, 0.5), ringFrom(0.3));
  // Every step at least kStepUnits units, and the dearest within the ring.
  for (const double least : {0.028, 0.3, 0.999, 3000.0, 1e-7, 0x1.fffffffffffffp-1, 0x1.0000000000001p+2}) {
    const QueueShape shape = queueShapeFor(least, least * 2000);
    ASSERT_FALSE(shape.heap) << least;
    EXPECT_GE(least * shape.scale, QueueShape::kStepUnits) << least;
    EXPECT_LE(least * 2000 * shape.scale, QueueShape::kRingSpan) << least;
  }
  EXPECT_EQ(queueShapeFor(StepPrices::fromAxis(3, 3, 3), 1.0, 1.0), QueueShape{});
  EXPECT_EQ(queueShapeFor(StepPrices::fromAxis(3000, 3000, 3000), 1.0, 1.0), ringFrom(3000));
  EXPECT_EQ(queueShapeFor(kEven, 1e-300, 1e-300), (QueueShape{1.0, true}));  // too near the doubles' end to scale
}

}  // namespace
}  // namespace quorvane
