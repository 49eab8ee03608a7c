// findOneRoute and findEscapeRoutesIn on a small points file: the routes
// found, what the observer is told (each wait for input ended, the one
// sweep of a route), and a stop asked for while the grid is read.
#include "run/route_job.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/watched_run.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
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

}  // namespace
}  // namespace quorvane
