// findOneRoute and findEscapeRoutesIn on a small points file: the routes
// found, what the observer is told (each wait for input ended, the one
// sweep of a route), and a stop asked for while the grid is read; over a
// DenseGrid, the route walked over a surface is the one found by itself,
// and the escape routes' costs are the surface's toward their targets.
#include "run/route_job.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "run/surface_job.hpp"
#include "support/temp_dir.hpp"
#include "support/test_grids.hpp"
#include "support/watched_run.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
using testing::WatchedRun;

// A corridor along y = 0 from (0,0) to (3,0), and (5,0) on its own.
const char* const kCorridor = "x,y,t\n0,0,90\n1,0,90\n2,0,90\n3,0,90\n5,0,90\n";

class RouteJob : public ::testing::Test {
 protected:
  void SetUp() override { testing::writeFile(points, kCorridor); }

  TempDir dir;
  std::string points = dir.file("corridor.csv");
  GridReading reading;
};

TEST_F(RouteJob, FindsTheRouteAndTellsOfTheWaitAndTheSweep) {
  WatchedRun watch;
  const FoundRoute found = findOneRoute(points, RouteEnds{"0,0", "3,0"}, reading, watch);
  EXPECT_EQ(found.from, (Point{0, 0}));
  EXPECT_EQ(found.to, (Point{3, 0}));
  const std::vector<Point> expected{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(found.path, expected);
  EXPECT_GT(found.cost, 0.0);
  EXPECT_EQ(watch.waits, 1);
  EXPECT_EQ(watch.waitsEnded, 1);
  EXPECT_EQ(watch.sweeps, 1);
  EXPECT_EQ(watch.sweepsEnded, 1);
  EXPECT_EQ(watch.openCells, 5u);
  EXPECT_EQ(watch.cells, 6u);
}

TEST_F(RouteJob, AnEndThatCannotBeReachedGivesNoPath) {
  WatchedRun watch;
  const FoundRoute found = findOneRoute(points, RouteEnds{"0,0", "5,0"}, reading, watch);
  EXPECT_TRUE(found.path.empty());
  EXPECT_EQ(noRouteText(found.from, found.to), "No route: (5,0) cannot be reached from (0,0)");
}

TEST_F(RouteJob, AStopWhileTheGridIsReadEndsTheRunBeforeTheSweep) {
  WatchedRun watch;
  watch.stop = true;
  EXPECT_THROW(findOneRoute(points, RouteEnds{"0,0", "3,0"}, reading, watch), Interrupted);
  EXPECT_EQ(watch.waitsEnded, 1);
  EXPECT_EQ(watch.sweeps, 0);
}

TEST_F(RouteJob, EscapeRoutesFollowTheSourcesAndWaitForTheGridAndTheEnds) {
  WatchedRun watch;
  const std::string sources = dir.file("sources.csv");
  testing::writeFile(sources, "X,Y\n0,0\n5,0\n");
  const FoundEscapeRoutes found = findEscapeRoutesIn(points, EscapeEnds{sources, "3,0"}, reading, watch);
  ASSERT_EQ(found.routes.size(), 2u);
  EXPECT_EQ(found.routes[0].cells.size(), 4u);
  EXPECT_TRUE(found.routes[1].cells.empty());
  EXPECT_FALSE(found.fromRaster);
  EXPECT_EQ(watch.waits, 2);
  EXPECT_EQ(watch.waitsEnded, 2);
}

TEST_F(RouteJob, AStopEndsAnEscapeRunBeforeItsSearch) {
  WatchedRun watch;
  watch.stop = true;
  EXPECT_THROW(findEscapeRoutesIn(points, EscapeEnds{"0,0", "3,0"}, reading, watch), Interrupted);
  EXPECT_EQ(watch.waits, watch.waitsEnded);
}

// On grids read each way (plain, a friction, corners not cut), from a start
// inside the rectangle and one outside it where there is one.
TEST(RoutesOnAGrid, TheRouteOverTheSurfaceIsTheRouteFoundByItself) {
  for (const int way : {0, 1, 2}) {
    const DenseGrid grid(testing::variedGrid(31, way));
    const StepPrices prices = StepPrices::fromAxis(1, 3, 12);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < grid.openPoints().size(); ++i) {
      if (!grid.inside(grid.openPoints()[i])) starts.push_back(i);
    }
    for (const std::size_t start : {starts.front(), starts.back()}) {
      const Point from = grid.openPoints()[start];
      const std::int32_t fromFlow = grid.openAngles()[start];
      SurfaceParts parts;
      parts.backlink = false;
      parts.allocation = false;
      const CostSurface surface = surfaceOnGrid(grid, {&from, 1}, prices, kNoLimit, parts);
      std::size_t reached = 0;
      for (const Point to : grid.openPoints()) {
        if (!grid.inside(to)) continue;
        const SearchResult found = routeOnGrid(grid, from, to, prices);
        const SearchResult walked = routeOverSurface(grid, surface.cost, prices, from, fromFlow, to);
        EXPECT_EQ(walked.path, found.path) << "way " << way << " from " << from.x << "," << from.y;
        EXPECT_EQ(walked.cost, found.cost);
        reached += found.path.empty() ? 0 : 1;
      }
      EXPECT_GT(reached, 1u) << "way " << way;
    }
  }
}

TEST(RoutesOnAGrid, EscapeRoutesKeepTheSurfaceTowardTheirTargets) {
  const DenseGrid grid(testing::variedGrid(32, 0));
  const StepPrices prices;
  std::vector<Point> inside;
  for (const Point p : grid.openPoints()) {
    if (grid.inside(p)) inside.push_back(p);
  }
  ASSERT_GT(inside.size(), 6u);
  const std::vector<Point> targets{inside[1], inside[inside.size() / 2]};
  const std::vector<Point> sources{inside[0], inside[inside.size() - 1], inside[1]};
  std::vector<double> costs;
  const std::vector<EscapeRoute> routes = escapeRoutesOnGrid(grid, sources, targets, prices, &costs);
  SurfaceParts toTargets;
  toTargets.direction = SweepDirection::kToTargets;
  const CostSurface surface = surfaceOnGrid(grid, targets, prices, kNoLimit, toTargets);
  EXPECT_EQ(costs, surface.cost);
  ASSERT_EQ(routes.size(), sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::size_t cell = grid.indexOf(sources[k]);
    EXPECT_EQ(routes[k].cost, surface.cost[cell]);
    if (routes[k].cells.empty()) continue;
    EXPECT_EQ(routes[k].target, surface.allocation[cell]);
    EXPECT_EQ(routes[k].cells.back(), targets[static_cast<std::size_t>(routes[k].target)]);
  }
  EXPECT_EQ(routes[2].cells, std::vector<Point>{inside[1]});  // a source that is a target
  EXPECT_EQ(escapeRoutesOnGrid(grid, sources, targets, prices).size(), sources.size());
}

}  // namespace
}  // namespace quorvane
