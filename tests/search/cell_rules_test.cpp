// The cell sweep (which computeCostSurface and findRoute take for a grid
// read by any rules) under every rule a grid is read by (each angle convention,
// the corner rule, a friction) against the step graph's sweep: the same
// costs, backlinks and allocations to the bit, from sources and toward
// targets, whole or stopped, and the same routes; and the surface from one
// open point, outside the rectangle too, and the route walked over it.
#include "search/cell_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/flow_angles.hpp"
#include "search/bucket_queue.hpp"
#include "search/cost_surface.hpp"
#include "search/flow_sweep.hpp"
#include "search/route_search.hpp"
#include "search/step_cost.hpp"
#include "search/step_graph.hpp"
#include "support/random_points.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Model {
  AngleConvention angles;
  bool cornerCutting;
  bool friction;
};

std::string nameOf(const Model& model, std::size_t priceSet) {
  return std::string(angleConventionName(model.angles)) + (model.cornerCutting ? "" : ", no corner cutting") +
         (model.friction ? ", friction" : "") + ", prices " + std::to_string(priceSet);
}

// A width x height grid read by `model`: flows as its convention writes
// them (plain ones from every rule of the plain step price), `rockShare` of
// it rock, and for a friction, values of a few magnitudes and a few more
// rock cells where the friction says so; now and then a listed point outside
// the rectangle, which a route may start from.
PointsFile randomGrid(std::mt19937& random, const Model& model, int width, int height, double rockShare,
                      const StepPrices& prices, bool singleFriction) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  PointsFile points;
  points.maxX = width - 1;
  points.maxY = height - 1;
  points.angles = model.angles;
  points.cornerCutting = model.cornerCutting;
  const auto flow = [&]() -> std::int32_t {
    if (unit(random) < rockShare) return kBlockedCell;
    switch (model.angles) {
      case AngleConvention::kPlain:
        return testing::kInterestingAngles[random() % testing::kInterestingAngles.size()];
      case AngleConvention::kD8:
        return foldedFlowOf(static_cast<double>(1 << (random() % 8)), model.angles);
      case AngleConvention::kGrass:
        return foldedFlowOf((static_cast<double>(random() % 8) + 1) * (random() % 2 == 0 ? 1 : -1), model.angles);
      case AngleConvention::kTaudem:
        return foldedFlowOf(static_cast<double>(random() % 8) + 1, model.angles);
      default:
        // Whole multiples of 45 now and then, where the classes change.
        return foldedFlowOf(random() % 3 == 0 ? 45.0 * static_cast<double>(random() % 16) : unit(random) * 1000 - 500,
                            model.angles);
    }
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) points.rows.push_back(PointRow{Point{x, y}, flow()});
  }
  if (model.friction) {
    // The frictions that keep every step from 1 to the band ring's span,
    // where the queue keeps its plain one-unit buckets.
    const double least = 1.0 / prices.leastPrice();
    const double dearest = QueueShape::kRingSpan / prices.dearestPrice();
    const std::vector<double> kinds = {least, 1.0, 1.7, 3.25, dearest, least * 1.000001};
    points.friction.resize(points.rows.size());
    for (std::size_t cell = 0; cell < points.rows.size(); ++cell) {
      double f = kinds[random() % kinds.size()];
      // Half the grids have only single-precision frictions, as a Float32
      // raster gives, which the sweep keeps in floats.
      if (singleFriction) f = static_cast<double>(static_cast<float>(f));
      if (f < least || f > dearest) f = 1.0;
      // Rock by its friction: NaN, as a read friction leaves it.
      if (random() % 20 == 0) {
        points.rows[cell].value = kBlockedCell;
        f = std::numeric_limits<double>::quiet_NaN();
      }
      if (points.rows[cell].value == kBlockedCell) f = std::numeric_limits<double>::quiet_NaN();
      points.friction[cell] = f;
    }
  } else if (random() % 2 == 0) {
    points.rows.push_back(PointRow{Point{-1, static_cast<std::int32_t>(random() % height)}, 0});
  }
  return points;
}

std::vector<Point> openCells(std::mt19937& random, const DenseGrid& grid, std::size_t count) {
  std::vector<Point> cells;
  for (std::size_t k = 0; k < count * 4 && cells.size() < count; ++k) {
    const std::size_t cell = random() % grid.cellCount();
    if (grid.values()[cell] != kBlockedCell) cells.push_back(grid.pointAt(cell));
  }
  return cells;
}

TEST(CellRules, TheCellSweepGivesTheStepGraphsSurfacesAndRoutesToTheBit) {
  std::vector<Model> models;
  for (const AngleConvention angles : {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth,
                                       AngleConvention::kD8, AngleConvention::kGrass, AngleConvention::kTaudem}) {
    for (const bool cornerCutting : {true, false}) {
      for (const bool friction : {false, true}) models.push_back(Model{angles, cornerCutting, friction});
    }
  }
  const std::vector<StepPrices> priceSets = {StepPrices(), StepPrices::fromAxis(1, 1, 1),
                                             StepPrices::fromAxis(2800, 1, 1.25)};
  std::mt19937 random(4242);
  std::size_t reached = 0;
  for (const Model& model : models) {
    for (std::size_t priceSet = 0; priceSet < priceSets.size(); ++priceSet) {
      const StepPrices& prices = priceSets[priceSet];
      for (int trial = 0; trial < 6; ++trial) {
        // Tall enough, now and then, for the words to be built in bands.
        const int width = 1 + static_cast<int>(random() % 40);
        const int height = trial == 5 ? 140 : 1 + static_cast<int>(random() % 40);
        const PointsFile points = randomGrid(random, model, width, height, 0.07 * trial, prices, trial % 2 == 0);
        const DenseGrid grid(points);
        const std::string where = nameOf(model, priceSet) + ", trial " + std::to_string(trial);
        const std::vector<Point> sources = openCells(random, grid, 1 + random() % 3);
        if (sources.empty()) continue;
        for (const SweepDirection direction : {SweepDirection::kFromSources, SweepDirection::kToTargets}) {
          SurfaceParts parts;
          parts.direction = direction;
          parts.threads = 2;
          if (trial % 3 == 1) parts.stopAt = openCells(random, grid, 2);
          const double maxCost = trial % 3 == 2 ? static_cast<double>(random() % 4000) : kInf;
          const CostSurface swept = computeCostSurface(grid, sources, prices, maxCost, parts);
          const CostSurface graphed = computeCostSurfaceOverStepGraph(grid, sources, prices, maxCost, parts);
          ASSERT_EQ(swept.cost, graphed.cost) << where;
          ASSERT_EQ(swept.backlink, graphed.backlink) << where;
          ASSERT_EQ(swept.allocation, graphed.allocation) << where;
          for (const double cost : swept.cost) reached += cost != kInf ? 1 : 0;
        }
        // Routes from an open point, inside the rectangle or not.
        const StepGraph graph(grid, prices);
        for (std::size_t k = 0; k < 3 && !grid.openPoints().empty(); ++k) {
          const std::size_t start = random() % grid.openPoints().size();
          const Point from = grid.openPoints()[start];
          const Point to = grid.pointAt(random() % grid.cellCount());
          const SearchResult swept = findRoute(grid, from, to, prices);
          const SearchResult graphed = findRoute(grid, graph, from, grid.openAngles()[start], to);
          ASSERT_EQ(swept.cost, graphed.cost) << where << " from " << from.x << "," << from.y;
          ASSERT_EQ(swept.path, graphed.path) << where;
        }
      }
    }
  }
  EXPECT_GT(reached, 40000u);  // the grids are not all rock
}

// Many sources or targets (some given twice) on grids where equal costs are
// common: every step its length, whole frictions. The cell sweep links its
// settled cells by its own words; the step graph's surface links them by
// pricing each step again. Both must choose the same steps, and so the same
// allocations, at every tie.
TEST(CellRules, ManyTargetsLinkAndAllocateAsTheStepGraphDoes) {
  const std::vector<StepPrices> priceSets = {StepPrices::fromAxis(1, 1, 1), StepPrices()};
  std::mt19937 random(977);
  std::size_t allocated = 0;
  for (const bool friction : {false, true}) {
    for (const bool cornerCutting : {true, false}) {
      for (std::size_t priceSet = 0; priceSet < priceSets.size(); ++priceSet) {
        const StepPrices& prices = priceSets[priceSet];
        for (int trial = 0; trial < 4; ++trial) {
          const Model model{trial % 2 == 0 ? AngleConvention::kPlain : AngleConvention::kAzimuth, cornerCutting,
                            friction};
          const int width = 20 + static_cast<int>(random() % 50);
          // Tall enough, now and then, for the steps to be found in bands.
          const int height = trial == 3 ? 200 : 20 + static_cast<int>(random() % 50);
          PointsFile points = randomGrid(random, model, width, height, 0.15, prices, true);
          // Whole frictions tie more often than the helper's.
          for (double& f : points.friction) {
            if (!std::isnan(f))
              f = std::clamp(std::round(f), 1.0 / prices.leastPrice(), QueueShape::kRingSpan / prices.dearestPrice());
          }
          const DenseGrid grid(points);
          std::vector<Point> targets = openCells(random, grid, 40);
          if (targets.size() < 2) continue;
          targets.push_back(targets[random() % targets.size()]);
          const std::string where = nameOf(model, priceSet) + ", trial " + std::to_string(trial);
          for (const SweepDirection direction : {SweepDirection::kFromSources, SweepDirection::kToTargets}) {
            for (const bool backlink : {true, false}) {
              SurfaceParts parts;
              parts.direction = direction;
              parts.backlink = backlink;
              parts.allocation = true;
              parts.threads = 3;
              const CostSurface swept = computeCostSurface(grid, targets, prices, kInf, parts);
              const CostSurface graphed = computeCostSurfaceOverStepGraph(grid, targets, prices, kInf, parts);
              ASSERT_EQ(swept.cost, graphed.cost) << where;
              ASSERT_EQ(swept.backlink, graphed.backlink) << where;
              ASSERT_EQ(swept.allocation, graphed.allocation) << where;
              for (const std::int32_t a : swept.allocation) allocated += a > 0 ? 1 : 0;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(allocated, 10000u);  // cells go to many targets, not only the first
}

// The backlinks of `cost`, a surface from `from` (flow `fromFlow`), by their
// rule: the first d whose cell before (the source itself, at cost 0, or a
// reached cell) prices the cell to the last bit.
std::vector<std::uint8_t> backlinksByRule(const DenseGrid& grid, const StepPrices& prices,
                                          const std::vector<double>& cost, Point from, std::int32_t fromFlow) {
  const StepCost price(grid, prices);
  std::vector<std::uint8_t> links(cost.size(), kNoBacklink);
  for (std::size_t cell = 0; cell < cost.size(); ++cell) {
    const Point here = grid.pointAt(cell);
    if (cost[cell] == kInf || here == from) continue;
    for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
      const Point before{here.x - kNeighbourOffsets[d].x, here.y - kNeighbourOffsets[d].y};
      const bool isSource = before == from;
      if (!isSource && (!grid.inside(before) || cost[grid.indexOf(before)] == kInf)) continue;
      const double costBefore = isSource ? 0.0 : cost[grid.indexOf(before)];
      const std::int32_t flow = isSource ? fromFlow : grid.values()[grid.indexOf(before)];
      if (costBefore + price(before, here, flow) == cost[cell]) {
        links[cell] = static_cast<std::uint8_t>(d);
        break;
      }
    }
  }
  return links;
}

TEST(CellRules, TheSurfaceFromAnyOpenPointIsTheStepGraphSweepsAndWalksItsRoutes) {
  const std::vector<StepPrices> priceSets = {StepPrices(), StepPrices::fromAxis(2800, 1, 1.25)};
  std::mt19937 random(977);
  std::size_t fromOutside = 0;
  std::size_t limited = 0;
  std::size_t routed = 0;
  for (const AngleConvention angles : {AngleConvention::kPlain, AngleConvention::kAzimuth, AngleConvention::kD8}) {
    for (const bool cornerCutting : {true, false}) {
      for (const bool friction : {false, true}) {
        const Model model{angles, cornerCutting, friction};
        for (std::size_t priceSet = 0; priceSet < priceSets.size(); ++priceSet) {
          const StepPrices& prices = priceSets[priceSet];
          for (int trial = 0; trial < 6; ++trial) {
            const int width = 1 + static_cast<int>(random() % 30);
            const int height = 1 + static_cast<int>(random() % 30);
            PointsFile points = randomGrid(random, model, width, height, 0.05 * trial, prices, trial % 2 == 0);
            // Without a friction, a start outside the rectangle beside its
            // left edge, most trials, and one below it now and then.
            if (!friction && trial % 3 != 0) {
              points.rows.push_back(PointRow{Point{-1, static_cast<std::int32_t>(random() % height)}, 0});
              if (trial % 2 == 0)
                points.rows.push_back(PointRow{Point{static_cast<std::int32_t>(random() % width), -1}, 90});
            }
            const DenseGrid grid(points);
            const StepGraph graph(grid, prices);
            const std::string where = nameOf(model, priceSet) + ", trial " + std::to_string(trial);
            for (std::size_t k = 0; k < 4 && !grid.openPoints().empty(); ++k) {
              // Last the points listed last, outside the rectangle if any are.
              const std::size_t start = k < 2 ? random() % grid.openPoints().size()
                                              : grid.openPoints().size() - 1 - (k - 2) % grid.openPoints().size();
              const Point from = grid.openPoints()[start];
              const std::int32_t fromFlow = grid.openAngles()[start];
              FlowSweep sweep(grid, graph);
              sweep.run(from, fromFlow);
              std::vector<double> whole(grid.cellCount());
              std::vector<double> reached;
              for (std::size_t cell = 0; cell < whole.size(); ++cell) {
                whole[cell] = sweep.costToCell(cell);
                if (whole[cell] != kInf) reached.push_back(whole[cell]);
              }
              // The whole surface, then one limited to about the cost of a
              // reached cell, its fraction and whole both.
              std::vector<double> limits{kInf};
              if (!reached.empty()) {
                const double some = reached[random() % reached.size()];
                limits.push_back(random() % 2 == 0 ? some : std::floor(some) + 0.5);
              }
              for (const double maxCost : limits) {
                SurfaceParts parts;
                parts.allocation = false;
                parts.threads = 2;
                const CostSurface surface = computeCostSurfaceFrom(grid, from, prices, maxCost, parts);
                std::vector<double> expected = whole;
                for (double& cost : expected) cost = cost > maxCost ? kInf : cost;
                const std::string at = where + " from " + pointText(from) + " within " + std::to_string(maxCost);
                ASSERT_EQ(surface.cost, expected) << at;
                ASSERT_EQ(surface.backlink, backlinksByRule(grid, prices, expected, from, fromFlow)) << at;
                limited += maxCost != kInf && expected != whole ? 1 : 0;
              }
              const std::string at = where + " from " + pointText(from);
              fromOutside += grid.inside(from) ? 0 : 1;
              // The route walked over the surface is the route of its own sweep.
              for (std::size_t r = 0; r < 3; ++r) {
                const Point to = grid.pointAt(random() % grid.cellCount());
                const SearchResult walked = walkRouteBack(grid, whole, prices, from, fromFlow, to);
                const SearchResult graphed = findRoute(grid, graph, from, fromFlow, to);
                ASSERT_EQ(walked.cost, graphed.cost) << at << " to " << pointText(to);
                ASSERT_EQ(walked.path, graphed.path) << at << " to " << pointText(to);
                routed += walked.path.size() > 1 ? 1 : 0;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(fromOutside, 20u);
  EXPECT_GT(limited, 50u);
  EXPECT_GT(routed, 50u);
}

TEST(CellRules, ASurfaceFromOutsideTakesOnlyCostsAndBacklinksFromAnOpenPoint) {
  const DenseGrid grid(parsePointsText("x,y,t\n0,0,0\n1,0,0\n2,0,0\n1,1,0\n-1,0,0\n", "o.csv"));
  const Point outside{-1, 0};
  SurfaceParts costsOnly;
  costsOnly.allocation = false;
  const CostSurface surface = computeCostSurfaceFrom(grid, outside, StepPrices(), kInf, costsOnly);
  EXPECT_EQ(surface.cost[grid.indexOf({0, 0})], StepPrices().of(StepClass::kAlong, false));
  EXPECT_EQ(surface.backlink[grid.indexOf({0, 0})], 1u) << "entered from (-1, 0) by +x";
  EXPECT_EQ(surface.cost[grid.indexOf({0, 1})], kInf) << "rock: not listed";
  EXPECT_TRUE(surface.allocation.empty());

  struct Refused {
    Point from;
    SurfaceParts parts;
    const char* why;
  };
  SurfaceParts allocation;
  SurfaceParts toTargets;
  toTargets.allocation = false;
  toTargets.direction = SweepDirection::kToTargets;
  SurfaceParts stopped;
  stopped.allocation = false;
  stopped.stopAt = {Point{1, 0}};
  const std::vector<Refused> refused = {
      {outside, allocation, "an allocation from outside"},
      {outside, toTargets, "toward a target outside"},
      {outside, stopped, "stopped, from outside"},
      {Point{-2, 0}, costsOnly, "no point of the grid"},
      {Point{0, 1}, costsOnly, "rock"},
  };
  for (const Refused& r : refused) {
    EXPECT_THROW(computeCostSurfaceFrom(grid, r.from, StepPrices(), kInf, r.parts), std::invalid_argument) << r.why;
  }
}

}  // namespace
}  // namespace quorvane
