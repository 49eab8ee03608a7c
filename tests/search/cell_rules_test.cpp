// The cell sweep (which computeCostSurface and findRoute take for a grid
// read by any rules) under every rule a grid is read by (each angle convention,
// the corner rule, a friction) against the step graph's sweep: the same
// costs, backlinks and allocations to the bit, from sources and toward
// targets, whole or stopped, and the same routes.
#include "search/cell_rules.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "grid/flow_angles.hpp"
#include "search/cost_surface.hpp"
#include "search/route_search.hpp"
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
    const double least = prices.leastFriction();
    const double dearest = prices.dearestFriction();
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
  for (const AngleConvention angles :
       {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth, AngleConvention::kD8}) {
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

}  // namespace
}  // namespace quorvane
