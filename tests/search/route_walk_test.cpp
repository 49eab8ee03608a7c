// Routes read off first-step links: the walk to a target, and the broken
// links it refuses instead of walking on or looping.
#include "search/route_walk.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/print_point.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A rectangle 3 cells wide and 2 high, swept toward the one target (0,0);
// (0,1) is rock and (1,1) unreached:
//   y=1:  rock   -     (2,1)->(1,0)
//   y=0:  (0,0)  (1,0)->(0,0)  (2,0)->(1,0)
// Links are indices into kNeighbourOffsets: 0 is (-1,0), 5 is (-1,-1).
CostSurface smallSurface() {
  CostSurface surface;
  surface.cost = {0, 1, 2, kInf, kInf, 1 + 1.5};
  surface.backlink = {kNoBacklink, 0, 0, kNoBacklink, kNoBacklink, 5};
  return surface;
}

constexpr std::size_t kWidth = 3;

TEST(WalkFirstSteps, FollowsTheLinksFromTheStartToItsTarget) {
  struct Case {
    Point start;
    std::vector<Point> cells;
  };
  const Case cases[] = {
      {{2, 1}, {{2, 1}, {1, 0}, {0, 0}}},
      {{2, 0}, {{2, 0}, {1, 0}, {0, 0}}},
      {{0, 0}, {{0, 0}}},  // a target is its own route
      {{0, 1}, {}},        // rock
      {{1, 1}, {}},        // unreached
  };
  const CostSurface surface = smallSurface();
  for (const Case& c : cases) EXPECT_EQ(walkFirstSteps(surface, kWidth, c.start), c.cells) << pointText(c.start);
}

TEST(WalkFirstSteps, RefusesABrokenLinkRatherThanWalkingOn) {
  struct Case {
    const char* name;
    std::size_t cell;
    double cost;
    std::uint8_t link;
    const char* says;
  };
  const Case cases[] = {
      // (1,0) steps back to (2,0), which steps to (1,0): a cycle of equal costs.
      {"cycle", 1, 2, 1, "does not lower the cost"},
      // (2,0) steps east, off the rectangle.
      {"off the edge", 2, 2, 1, "leaves the rectangle"},
      // (1,0) steps north onto the unreached (1,1).
      {"onto no cost", 1, 1, 3, "does not lower the cost"},
      // (1,0) has a cost but no first step, and is no target.
      {"dead end", 1, 1, kNoBacklink, "is missing, short of a target"},
      {"no move", 1, 1, 8, "is no move"},
  };
  for (const Case& c : cases) {
    CostSurface surface = smallSurface();
    surface.cost[c.cell] = c.cost;
    surface.backlink[c.cell] = c.link;
    try {
      walkFirstSteps(surface, kWidth, {2, 0});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(WalkFirstSteps, RefusesAStartOffTheRectangleAndASurfaceWithoutLinks) {
  CostSurface surface = smallSurface();
  for (const Point start : {Point{3, 0}, Point{0, 2}, Point{-1, 0}}) {
    EXPECT_THROW(walkFirstSteps(surface, kWidth, start), std::invalid_argument) << pointText(start);
  }
  EXPECT_THROW(walkFirstSteps(surface, 4, {0, 0}), std::invalid_argument);
  surface.backlink.clear();
  EXPECT_THROW(walkFirstSteps(surface, kWidth, {0, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
