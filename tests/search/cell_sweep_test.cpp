// The sweep over cells against the sweep over the step graph: the same
// doubles on random rectangles, whatever the prices, the tactic, the number of
// threads that build its words, the sources and the cost limit; and swept
// toward targets, against a plain Dijkstra over the moves turned round.
#include "search/cell_sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"
#include "support/random_points.hpp"
#include "support/step_prices.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A width x height rectangle, `rockShare` of it rock, flows drawn from every
// rule of the step price (angles past a full turn included).
std::vector<std::int32_t> randomCells(std::mt19937& random, std::size_t width, std::size_t height, double rockShare) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pick(0, testing::kInterestingAngles.size() - 1);
  std::vector<std::int32_t> cells(width * height);
  for (std::int32_t& cell : cells)
    cell = unit(random) < rockShare ? kBlockedCell : testing::kInterestingAngles[pick(random)];
  return cells;
}

// The step graph's sweep from the same sources: the costs the surfaces had
// before the cell sweep, +infinity for rock, unreached and beyond `maxCost`.
std::vector<double> graphCosts(const std::vector<std::int32_t>& cells, std::size_t width,
                               const std::vector<std::size_t>& sources, const StepPrices& prices, double maxCost) {
  // A raster-shaped points file: every cell listed, rock as the blocked value.
  PointsFile points;
  points.maxX = static_cast<std::int32_t>(width) - 1;
  points.maxY = static_cast<std::int32_t>(cells.size() / width) - 1;
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    points.rows.push_back(
        PointRow{Point{static_cast<std::int32_t>(cell % width), static_cast<std::int32_t>(cell / width)}, cells[cell]});
  }
  const DenseGrid grid(points);
  const StepGraph graph(grid, prices);
  FlowSweep sweep(grid, graph);
  std::vector<Point> from;
  for (const std::size_t source : sources) from.push_back(grid.pointAt(source));
  SweepLimits limits;
  limits.maxCost = maxCost;
  sweep.runFrom(from, limits);
  std::vector<double> costs(cells.size());
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    const double cost = sweep.costToCell(cell);
    costs[cell] = cost <= maxCost ? cost : kInf;
  }
  return costs;
}

TEST(CellSweep, GivesTheStepGraphSweepsCostsToTheBit) {
  std::mt19937 random(2024);
  const std::vector<StepPrices> chosen = testing::chosenPrices();
  std::size_t reached = 0;
  for (int trial = 0; trial < 48; ++trial) {
    // Tall enough, every third trial, for two threads to build a band each.
    const std::size_t width = 1 + random() % 60;
    const std::size_t height = trial % 3 == 0 ? 130 + random() % 20 : 1 + random() % 50;
    const double rockShare = 0.1 * static_cast<double>(trial % 6);
    const std::vector<std::int32_t> cells = randomCells(random, width, height, rockShare);
    std::vector<std::size_t> sources;
    for (std::size_t k = 0; k < 1 + random() % 3; ++k) {
      const std::size_t cell = random() % cells.size();
      if (cells[cell] != kBlockedCell) sources.push_back(cell);
    }
    if (sources.empty()) continue;
    const StepPrices prices = trial % 2 == 0 ? StepPrices() : chosen[(trial / 2) % chosen.size()];
    const double maxCost = trial % 4 == 3 ? 0.5 + static_cast<double>(random() % 3000) : kInf;
    const std::vector<double> expected = graphCosts(cells, width, sources, prices, maxCost);
    for (const auto tactic : {CellSweep::Tactic::kBatched, CellSweep::Tactic::kDirect}) {
      for (const unsigned threads : {1u, 2u}) {
        // With the order kept or not: the inner loop differs.
        CellSweep sweep(cells, width, prices, threads, threads == 1);
        sweep.runFrom(sources, maxCost, tactic);
        EXPECT_EQ(sweep.settledCells().size(), threads == 1 ? sweep.settledCount() : 0);
        const std::vector<double> costs = sweep.takeCosts();
        ASSERT_EQ(costs, expected) << "trial " << trial << ", " << width << " x " << height << ", threads " << threads
                                   << ", tactic " << static_cast<int>(tactic);
      }
    }
    for (const double cost : expected) reached += cost != kInf ? 1 : 0;
  }
  EXPECT_GT(reached, 30000u);  // the rectangles are not all rock
}

// The least cost from every cell to the cheapest of `targets`, by Dijkstra
// over a heap: a cell n is offered fl(price(n -> c) + cost(c)) for each
// neighbour c settled, the step priced by n's flow.
std::vector<double> costsToTargets(const std::vector<std::int32_t>& cells, std::size_t width,
                                   const std::vector<std::size_t>& targets, const StepPrices& prices) {
  const auto height = static_cast<std::int64_t>(cells.size() / width);
  std::vector<double> cost(cells.size(), kInf);
  using Offer = std::pair<double, std::size_t>;
  std::priority_queue<Offer, std::vector<Offer>, std::greater<>> heap;
  for (const std::size_t target : targets) {
    cost[target] = 0;
    heap.emplace(0.0, target);
  }
  while (!heap.empty()) {
    const auto [here, cell] = heap.top();
    heap.pop();
    if (here != cost[cell]) continue;
    const auto x = static_cast<std::int64_t>(cell % width);
    const auto y = static_cast<std::int64_t>(cell / width);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const std::int64_t fx = x + dx;
        const std::int64_t fy = y + dy;
        if ((dx == 0 && dy == 0) || fx < 0 || fy < 0 || fx >= static_cast<std::int64_t>(width) || fy >= height) {
          continue;
        }
        const auto from = static_cast<std::size_t>(fy) * width + static_cast<std::size_t>(fx);
        if (cells[from] == kBlockedCell) continue;
        // The step from `from` into `cell` goes -dx, -dy.
        const double through = prices.of(classifyStep(-dx, -dy, cells[from]), dx != 0 && dy != 0) + here;
        if (through < cost[from]) {
          cost[from] = through;
          heap.emplace(through, from);
        }
      }
    }
  }
  return cost;
}

TEST(CellSweep, TowardTargetsGivesTheLeastCostOfEveryCellToItsCheapestTarget) {
  std::mt19937 random(77);
  const std::vector<StepPrices> chosen = testing::chosenPrices();
  std::size_t differing = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const std::size_t width = 1 + random() % 60;
    const std::size_t height = trial % 3 == 0 ? 130 + random() % 20 : 1 + random() % 50;
    const std::vector<std::int32_t> cells = randomCells(random, width, height, 0.1 * static_cast<double>(trial % 5));
    std::vector<std::size_t> targets;
    for (std::size_t k = 0; k < 1 + random() % 3; ++k) {
      const std::size_t cell = random() % cells.size();
      if (cells[cell] != kBlockedCell) targets.push_back(cell);
    }
    if (targets.empty()) continue;
    const StepPrices prices = trial % 2 == 0 ? StepPrices() : chosen[(trial / 2) % chosen.size()];
    const double maxCost = trial % 4 == 3 ? 0.5 + static_cast<double>(random() % 3000) : kInf;
    std::vector<double> expected = costsToTargets(cells, width, targets, prices);
    for (double& cost : expected) cost = cost <= maxCost ? cost : kInf;
    for (const auto tactic : {CellSweep::Tactic::kBatched, CellSweep::Tactic::kDirect}) {
      for (const unsigned threads : {1u, 2u}) {
        CellSweep sweep(cells, width, prices, threads, threads == 1, SweepDirection::kToTargets);
        sweep.runFrom(targets, maxCost, tactic);
        ASSERT_EQ(sweep.takeCosts(), expected) << "trial " << trial << ", " << width << " x " << height << ", threads "
                                               << threads << ", tactic " << static_cast<int>(tactic);
      }
    }
    // Against the flow is dear, so the two directions differ on most grids.
    CellSweep forward(cells, width, prices);
    forward.runFrom(targets, maxCost);
    if (forward.takeCosts() != expected) ++differing;
  }
  EXPECT_GT(differing, 10u);
}

TEST(CellSweep, SettlesEachCellAfterEveryCellAUnitCheaper) {
  std::mt19937 random(5);
  const std::size_t width = 40;
  const std::vector<std::int32_t> cells = randomCells(random, width, 30, 0.2);
  std::size_t source = 0;
  while (cells[source] == kBlockedCell) ++source;
  CellSweep sweep(cells, width, StepPrices());
  sweep.runFrom(std::vector<std::size_t>{source});
  const std::vector<std::uint32_t> order(sweep.settledCells().begin(), sweep.settledCells().end());
  const std::vector<double> costs = sweep.takeCosts();
  std::size_t reached = 0;
  for (const double cost : costs) reached += cost != kInf ? 1 : 0;
  ASSERT_EQ(order.size(), reached);
  double dearestSoFar = 0;
  for (const std::uint32_t cell : order) {
    EXPECT_GT(costs[cell], dearestSoFar - 1) << "cell " << cell;
    dearestSoFar = std::max(dearestSoFar, costs[cell]);
  }
}

// Stopped at cells, the sweep settles exactly the cells below the whole
// number above the dearest stop cell's cost, with the whole sweep's costs;
// one stop cell that cannot be reached lets it run to the end.
TEST(CellSweep, StoppedAtCellsSettlesWhatCostsLessThanTheDearestOnesNextUnit) {
  std::mt19937 random(31);
  const std::vector<StepPrices> chosen = testing::chosenPrices();
  std::size_t stoppedEarly = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t width = 1 + random() % 70;
    const std::size_t height = 1 + random() % 60;
    const std::vector<std::int32_t> cells = randomCells(random, width, height, 0.1 * static_cast<double>(trial % 5));
    std::vector<std::size_t> open;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      if (cells[cell] != kBlockedCell) open.push_back(cell);
    }
    if (open.empty()) continue;
    const std::vector<std::size_t> sources = {open[random() % open.size()]};
    std::vector<std::size_t> stops;
    for (std::size_t k = 0; k < 1 + random() % 3; ++k) stops.push_back(open[random() % open.size()]);
    if (trial % 7 == 0) stops.push_back(stops.front());  // listed twice
    const StepPrices prices = trial % 2 == 0 ? StepPrices() : chosen[(trial / 2) % chosen.size()];

    CellSweep whole(cells, width, prices);
    whole.runFrom(sources);
    const std::vector<double> full = whole.takeCosts();
    double dearestStop = 0;
    for (const std::size_t stop : stops) dearestStop = std::max(dearestStop, full[stop]);
    const double bound = std::floor(dearestStop) + 1;  // +infinity when one is unreached
    for (const auto tactic : {CellSweep::Tactic::kBatched, CellSweep::Tactic::kDirect}) {
      CellSweep sweep(cells, width, prices);
      CellSweep::Limits limits;
      limits.stopAt = stops;
      sweep.runFrom(sources, limits, tactic);
      std::size_t settled = 0;
      for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const double expected = full[cell] < bound ? full[cell] : kInf;
        ASSERT_EQ(sweep.costOf(cell), expected) << "trial " << trial << ", cell " << cell;
        settled += expected != kInf ? 1 : 0;
      }
      EXPECT_EQ(sweep.settledCount(), settled);
      EXPECT_EQ(sweep.takeCosts()[stops.back()], full[stops.back()] < bound ? full[stops.back()] : kInf);
    }
    stoppedEarly +=
        std::any_of(full.begin(), full.end(), [&](double cost) { return cost != kInf && cost >= bound; }) ? 1 : 0;
  }
  EXPECT_GT(stoppedEarly, 20u);  // most runs stop before the end
}

// Seeds with costs of their own start the sweep as cells one step away would.
TEST(CellSweep, SeedsStartFromTheirOwnCosts) {
  std::mt19937 random(8);
  const std::size_t width = 30;
  const std::vector<std::int32_t> cells = randomCells(random, width, 20, 0.15);
  std::vector<CellSweep::Seed> seeds;
  for (std::size_t cell = 0; cell < cells.size() && seeds.size() < 3; cell += 97) {
    if (cells[cell] != kBlockedCell) seeds.push_back({cell, 0.25 + static_cast<double>(seeds.size())});
  }
  ASSERT_EQ(seeds.size(), 3u);
  CellSweep seeded(cells, width, StepPrices());
  seeded.runFromSeeds(seeds, CellSweep::Limits());
  // From each seed alone, offset by its cost: the seeded sweep is the least.
  std::vector<double> least(cells.size(), kInf);
  for (const CellSweep::Seed& seed : seeds) {
    CellSweep alone(cells, width, StepPrices());
    alone.runFrom(std::vector<std::size_t>{seed.cell});
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      least[cell] = std::min(least[cell], alone.costOf(cell) + seed.cost);
    }
  }
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    // Sums round apart from the offset ones by an ulp or so.
    if (least[cell] == kInf) {
      EXPECT_EQ(seeded.costOf(cell), kInf) << cell;
    } else {
      EXPECT_NEAR(seeded.costOf(cell), least[cell], 1e-9 * least[cell]) << cell;
    }
  }
}

// The progress is told rising counts, a few thousand cells apart, never more
// than the run settles.
TEST(CellSweep, TellsItsProgressEveryFewThousandCells) {
  std::mt19937 random(12);
  const std::size_t width = 200;
  const std::vector<std::int32_t> cells = randomCells(random, width, 150, 0.1);
  std::size_t source = 0;
  while (cells[source] == kBlockedCell) ++source;
  std::vector<std::size_t> told;
  const SweepProgress progress = [&](std::size_t settled) { told.push_back(settled); };
  for (const auto tactic : {CellSweep::Tactic::kBatched, CellSweep::Tactic::kDirect}) {
    told.clear();
    CellSweep sweep(cells, width, StepPrices());
    CellSweep::Limits limits;
    limits.progress = &progress;
    sweep.runFrom(std::vector<std::size_t>{source}, limits, tactic);
    ASSERT_GE(told.size(), sweep.settledCount() / (2 * kSweepProgressEvery));
    EXPECT_GE(told.front(), kSweepProgressEvery);
    for (std::size_t k = 1; k < told.size(); ++k) EXPECT_GE(told[k], told[k - 1] + kSweepProgressEvery);
    EXPECT_LE(told.back(), sweep.settledCount());
  }
}

// A padded friction (read in place) gives the costs, backlinks and
// allocations of the same friction copied by the sweep, in floats and in
// doubles, both ways; one whose padding or rock is not 1 is refused.
TEST(CellSweep, APaddedFrictionIsReadInPlaceToTheSameSurfaces) {
  std::mt19937 random(515);
  const StepPrices prices = StepPrices::fromAxis(1, 1, 1);
  for (int trial = 0; trial < 6; ++trial) {
    const std::size_t width = 1 + random() % 30;
    const std::size_t height = trial == 5 ? 150 : 1 + random() % 30;
    const std::vector<std::int32_t> cells = randomCells(random, width, height, 0.15);
    std::vector<float> friction(cells.size());
    for (float& f : friction) f = 1.0F + static_cast<float>(random() % 8) * 0.5F;
    const std::size_t pad = width + 1;
    std::vector<float> padded(cells.size() + 2 * pad, 1.0F);
    std::vector<double> paddedDouble(padded.size(), 1.0);
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      if (cells[cell] != kBlockedCell) padded[pad + cell] = friction[cell];
      if (cells[cell] != kBlockedCell) paddedDouble[pad + cell] = friction[cell];
    }
    std::vector<std::size_t> sources;
    for (std::size_t cell = 0; cell < cells.size() && sources.size() < 5; cell += 1 + random() % 40) {
      if (cells[cell] != kBlockedCell) sources.push_back(cell);
    }
    if (sources.empty()) continue;
    for (const SweepDirection direction : {SweepDirection::kFromSources, SweepDirection::kToTargets}) {
      const auto surface = [&](const CellRules& rules) {
        CellSweep sweep(cells, width, prices, rules, 2, true, direction);
        sweep.runFrom(sources);
        std::vector<std::uint8_t> links(cells.size());
        std::vector<std::int32_t> allocation(cells.size(), -1);
        for (std::size_t s = sources.size(); s-- > 0;) allocation[sources[s]] = static_cast<std::int32_t>(s);
        sweep.linkSettled(links, allocation);
        return std::make_tuple(sweep.takeCosts(), links, allocation);
      };
      const auto copied = surface(CellRules{StepRules{false, true, true}, {}, friction, false});
      EXPECT_EQ(surface(CellRules{StepRules{false, true, true}, {}, padded, true}), copied) << trial;
      EXPECT_EQ(surface(CellRules{StepRules{false, true, true}, paddedDouble, {}, true}), copied) << trial;
    }
    std::vector<float> badPad = padded;
    badPad.front() = 2.0F;
    EXPECT_THROW(CellSweep(cells, width, prices, CellRules{StepRules{false, true, true}, {}, badPad, true}),
                 std::invalid_argument);
    EXPECT_THROW(CellSweep(cells, width, prices, CellRules{StepRules{false, true, true}, {}, friction, true}),
                 std::invalid_argument);
    const auto rock = std::find(cells.begin(), cells.end(), kBlockedCell);
    if (rock != cells.end()) {
      std::vector<float> badRock = padded;
      badRock[pad + static_cast<std::size_t>(rock - cells.begin())] = 3.0F;
      EXPECT_THROW(CellSweep(cells, width, prices, CellRules{StepRules{false, true, true}, {}, badRock, true}),
                   std::invalid_argument);
    }
  }
}

TEST(CellSweep, RefusesRockSourcesAndRaggedRows) {
  const std::vector<std::int32_t> cells = {0, kBlockedCell, 90, 180, 0, 45};
  CellSweep sweep(cells, 3, StepPrices());
  EXPECT_THROW(sweep.runFrom(std::vector<std::size_t>{1}), std::invalid_argument);
  EXPECT_THROW(sweep.runFrom(std::vector<std::size_t>{6}), std::invalid_argument);
  const std::vector<std::size_t> rockStop = {1};
  CellSweep::Limits stopOnRock;
  stopOnRock.stopAt = rockStop;
  EXPECT_THROW(sweep.runFrom(std::vector<std::size_t>{0}, stopOnRock), std::invalid_argument);
  const std::vector<CellSweep::Seed> negative = {{0, -1.0}};
  EXPECT_THROW(sweep.runFromSeeds(negative, CellSweep::Limits()), std::invalid_argument);
  EXPECT_THROW(CellSweep(cells, 4, StepPrices()), std::invalid_argument);
  EXPECT_THROW(CellSweep(cells, 0, StepPrices()), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
