// The escape picture's scene: cells coloured by their cost to the cheapest
// target, each start's route down the first steps to a target, and the ends
// it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "map/map_scene.hpp"
#include "map_fixture.hpp"
#include "search/cost_surface.hpp"
#include "search/route_walk.hpp"
#include "search/sweep_direction.hpp"
#include "support/print_point.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::kFixture;

// The empty text beside each cell means no place in a file is known, so an error about such a cell
// starts with its coordinates and not with a prefix such as "starts.csv:3: ".
std::vector<ListedCell> listed(const std::vector<Point>& cells) {
  std::vector<ListedCell> ends;
  for (const Point p : cells) ends.push_back(ListedCell{p, ""});
  return ends;
}

// The surface toward `targets` straight from computeCostSurface, on the grid
// the scene reads.
CostSurface directSurface(const PointsFile& points, const std::vector<Point>& targets, const StepPrices& prices) {
  SurfaceParts parts;
  // In this direction a cell's cost is the price of travelling from it to a target. Flow makes
  // that differ from the price of the opposite journey, so the direction has to match the scene's.
  parts.direction = SweepDirection::kToTargets;
  return computeCostSurface(DenseGrid(points), targets, prices, std::numeric_limits<double>::infinity(), parts);
}

// Compares the scene cell by cell with an independently requested surface, so a wrong direction,
// price set, corner rule or target list shows up at the first cell it changes.
TEST(EscapeScene, CellsAreColouredByTheirCostToTheCheapestTarget) {
  struct Case {
    const char* name;
    std::vector<Point> targets;
    StepPrices prices;
    bool cornerCutting;
  };
  const Case cases[] = {
      {"west end", {{0, 0}}, StepPrices(), true},
      {"two targets", {{0, 0}, {5, 3}}, StepPrices(), true},
      {"other prices", {{5, 3}, {2, 0}}, StepPrices::fromAxis(3, 2, 7), true},
      {"no corner cutting", {{5, 3}}, StepPrices(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointsFile points = parsePointsText(kFixture, "fixture.csv");
    // Set before the scene is built, because both the scene and directSurface take the corner rule
    // from this same points object.
    points.cornerCutting = c.cornerCutting;
    const MapScene scene(points, "fixture.csv", EscapeQuestion{listed(c.targets), {}}, c.prices);
    ASSERT_TRUE(scene.isEscape());
    ASSERT_TRUE(scene.hasCosts());
    // An escape scene has no single source and no single route; the ends and paths are held in the
    // escape lists instead.
    EXPECT_FALSE(scene.from());
    EXPECT_FALSE(scene.route());
    EXPECT_EQ(scene.escapeTargets(), c.targets);

    const CostSurface surface = directSurface(points, c.targets, c.prices);
    const DenseGrid& grid = scene.grid();
    ASSERT_EQ(surface.cost.size(), grid.cellCount());
    // Gathers the largest cost among reached cells only. An unreachable cell's infinite cost must
    // not become the top of the colour scale.
    double dearest = 0;
    for (std::size_t cell = 0; cell < grid.cellCount(); ++cell) {
      SCOPED_TRACE(pointText(grid.pointAt(cell)));
      const double cost = surface.cost[cell];
      // The grid value is consulted before the cost, so rock is always expected as kBlocked and
      // kUnreachable is left for open cells that have no way to a target.
      if (grid.values()[cell] == kBlockedCell) {
        EXPECT_EQ(scene.kindOf(cell), CellKind::kBlocked);
      } else if (std::isfinite(cost)) {
        ASSERT_EQ(scene.kindOf(cell), CellKind::kReached);
        EXPECT_EQ(scene.costOf(cell), cost);
        dearest = std::max(dearest, cost);
      } else {
        EXPECT_EQ(scene.kindOf(cell), CellKind::kUnreachable);
      }
    }
    EXPECT_EQ(scene.maxCost(), dearest);
    EXPECT_EQ(scene.kindOf(grid.indexOf({0, 3})), CellKind::kUnreachable);  // walled in
  }
}

TEST(EscapeScene, CostsRunTowardTheTargetsNotFromThem) {
  // The bottom drift flows east: from (3,0) back to the target (0,0) is three
  // steps against the flow, where from (0,0) out to (3,0) would be three with it.
  const MapScene scene(parsePointsText(kFixture, "fixture.csv"), "fixture.csv", EscapeQuestion{listed({{0, 0}}), {}},
                       StepPrices());
  const double against = StepPrices().axis(StepClass::kAgainst);
  EXPECT_EQ(scene.costOf(scene.grid().indexOf({1, 0})), against);
  // Three prices added one after another may round differently from one multiplication, hence the
  // tolerant comparison here and the exact ones for a single step and for the target itself.
  EXPECT_DOUBLE_EQ(scene.costOf(scene.grid().indexOf({3, 0})), 3 * against);
  EXPECT_EQ(scene.costOf(scene.grid().indexOf({0, 0})), 0.0);
}

// Each route is checked against a walk over a separately computed surface, then for its ends, its
// cost and the sum of its steps. One start is walled in and one is already a target, which covers
// the empty route and the route of one cell.
TEST(EscapeScene, EachStartsRouteIsItsWalkDownTheFirstStepsToATarget) {
  const PointsFile points = parsePointsText(kFixture, "fixture.csv");
  const std::vector<Point> targets{{0, 0}, {5, 3}};
  // On the drift, up the ramp, a target itself, and walled in.
  const std::vector<Point> starts{{3, 0}, {1, 0}, {4, 2}, {5, 3}, {0, 3}};
  const StepPrices prices = StepPrices::fromAxis(2, 3, 11);
  const MapScene scene(points, "fixture.csv", EscapeQuestion{listed(targets), listed(starts)}, prices);
  // Starts and routes are parallel lists in the order given; the loop below and the fixed indices
  // after it depend on that.
  ASSERT_EQ(scene.escapeStarts(), starts);
  ASSERT_EQ(scene.escapeRoutes().size(), starts.size());

  const CostSurface surface = directSurface(points, targets, prices);
  const DenseGrid& grid = scene.grid();
  for (std::size_t k = 0; k < starts.size(); ++k) {
    SCOPED_TRACE(pointText(starts[k]));
    const EscapeRoute& route = scene.escapeRoutes()[k];
    EXPECT_EQ(route.cells, walkFirstSteps(surface, grid.width(), starts[k]));
    // A start with no way out is not an error: it keeps its place in the list with no cells and
    // target -1. The checks further down would read the front and back of an empty vector, so the
    // loop moves on.
    if (starts[k] == Point{0, 3}) {
      EXPECT_TRUE(route.cells.empty());
      EXPECT_EQ(route.target, -1);
      continue;
    }
    ASSERT_FALSE(route.cells.empty());
    EXPECT_EQ(route.cells.front(), starts[k]);
    // Fatal on failure, because -1 cast to std::size_t on the next line would index far beyond the
    // targets.
    ASSERT_GE(route.target, 0);
    EXPECT_EQ(targets[static_cast<std::size_t>(route.target)], route.cells.back());
    EXPECT_EQ(route.cost, surface.cost[grid.indexOf(starts[k])]);
    EXPECT_EQ(route.cost, scene.costOf(grid.indexOf(starts[k])));
    // Its steps, priced one by one and added from the target's end, come to its cost.
    double along = 0;
    // Runs from the target back to the start, the order in which costs build up from the targets.
    // Each step is priced by the drift of the cell it leaves. A route of one cell skips the loop
    // and leaves the sum at 0; an empty one would wrap size() - 1, but the assertion above has
    // ruled it out.
    for (std::size_t i = route.cells.size() - 1; i > 0; --i) {
      const Point from = route.cells[i - 1];
      along += CostFunction{prices}(from, route.cells[i], grid.values()[grid.indexOf(from)]);
    }
    EXPECT_DOUBLE_EQ(along, route.cost);
  }
  EXPECT_EQ(scene.escapeRoutes()[3].cells, (std::vector<Point>{{5, 3}}));
  // (1,0) is cheaper back to (0,0) against the flow at 11 than round by the
  // ramp; (3,0) is not.
  EXPECT_EQ(scene.escapeRoutes()[1].cells.back(), (Point{0, 0}));
  // From (3,0) the way back to (0,0) is three steps at 11, so 33, and the ramp is cheaper. From
  // (1,0) it is a single step at 11.
  EXPECT_EQ(scene.escapeRoutes()[0].cells.back(), (Point{5, 3}));
}

// Starts are checked as well as targets, and a good first target does not hide a bad second one.
// (-1,0) is an open point of the file, yet it is refused here because an escape end must lie
// inside the rectangle. With no targets at all the scene is refused even though the start is fine.
TEST(EscapeScene, AnEndThatIsNoOpenCellOfTheRectangleIsNamedInOneLine) {
  struct Case {
    std::vector<ListedCell> targets;
    std::vector<ListedCell> starts;
    std::string message;
  };
  const Case cases[] = {
      {{{{2, 2}, ""}}, {}, "(2,2) is a blocked cell of \"fixture.csv\""},
      {{{{0, 0}, ""}, {{-1, 0}, ""}}, {}, "(-1,0) lies outside the rectangle (0,0)..(5,3) of \"fixture.csv\""},
      {{{{0, 0}, ""}}, {{{5, 0}, "starts.csv:3"}}, "starts.csv:3: (5,0) is a blocked cell of \"fixture.csv\""},
      {{{{0, 0}, ""}}, {{{9, 9}, ""}}, "(9,9) lies outside the rectangle (0,0)..(5,3) of \"fixture.csv\""},
      {{}, {{{0, 0}, ""}}, "an escape picture needs a target"},
  };
  for (const Case& c : cases) {
    try {
      const MapScene scene(parsePointsText(kFixture, "fixture.csv"), "fixture.csv", EscapeQuestion{c.targets, c.starts},
                           StepPrices());
      // Reached only if the constructor did not throw. An exception of another type is not caught
      // below and fails the test too.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorvane
