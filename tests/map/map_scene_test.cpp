// The scene: how each cell is classed, the costs from the source, the route,
// and the errors for a source or target that is not an open point.
#include "map/map_scene.hpp"

#include <gtest/gtest.h>

#include <string>

#include "map_fixture.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::kFixture;

// Parses the fixture afresh on each call, so scenes share nothing. With only a source the scene
// has costs but no route; with neither end it has no costs.
MapScene sceneOf(std::optional<Point> from, std::optional<Point> to = std::nullopt,
                 const StepPrices& prices = StepPrices()) {
  return MapScene(parsePointsText(kFixture, "fixture.csv"), "fixture.csv", from, to, prices);
}

std::size_t cellOf(const MapScene& scene, Point p) { return scene.grid().indexOf(p); }

TEST(MapScene, WithoutASourceCellsAreOpenOrBlocked) {
  const MapScene scene = sceneOf(std::nullopt);
  EXPECT_FALSE(scene.hasCosts());
  // The same walled-in cell is kUnreachable once there is a source; without costs nothing tells it
  // from any other open cell.
  EXPECT_EQ(scene.kindOf(cellOf(scene, {0, 3})), CellKind::kOpen);
  EXPECT_EQ(scene.kindOf(cellOf(scene, {2, 2})), CellKind::kBlocked);  // listed with t = 1
  EXPECT_EQ(scene.kindOf(cellOf(scene, {5, 0})), CellKind::kBlocked);  // not listed
  EXPECT_EQ(scene.outsidePoints(), (std::vector<Point>{Point{-1, 0}}));
  const MapShape shape = scene.shape();
  // The columns are x 0 to 5. The point at (-1,0) does not widen the grid; it only sets
  // outsideLeft and appears among the outside points.
  EXPECT_EQ(shape.columns, 6u);
  EXPECT_EQ(shape.rows, 4u);
  EXPECT_TRUE(shape.outsideLeft);
  EXPECT_FALSE(shape.outsideBelow);
}

TEST(MapScene, CostsFromTheSourceSplitOpenCellsIntoReachedAndUnreachable) {
  const MapScene scene = sceneOf(Point{0, 0});
  ASSERT_TRUE(scene.hasCosts());
  EXPECT_EQ(scene.kindOf(cellOf(scene, {0, 0})), CellKind::kReached);
  EXPECT_EQ(scene.costOf(cellOf(scene, {0, 0})), 0.0);
  // Three steps east along the drift at the default price of 1 each.
  EXPECT_EQ(scene.costOf(cellOf(scene, {3, 0})), 3.0);
  EXPECT_EQ(scene.kindOf(cellOf(scene, {0, 3})), CellKind::kUnreachable);  // walled in
  EXPECT_EQ(scene.kindOf(cellOf(scene, {2, 2})), CellKind::kBlocked);
  // The dearest reachable cell is the far corner, by the diagonal up the ramp.
  EXPECT_EQ(scene.maxCost(), scene.costOf(cellOf(scene, {5, 3})));
  // Four straight steps, three along the bottom and one up the ramp, and two diagonals, (3,0) to
  // (4,1) and (4,2) to (5,3), each the square root of 2.
  EXPECT_DOUBLE_EQ(scene.maxCost(), 4.0 + 2 * 1.4142135623730951);
  EXPECT_FALSE(scene.route());
}

TEST(MapScene, RouteIsTheLeastCostPathAndAgreesWithTheSweep) {
  const MapScene scene = sceneOf(Point{0, 0}, Point{5, 3});
  ASSERT_TRUE(scene.route());
  const SearchResult& route = *scene.route();
  EXPECT_EQ(route.path, (std::vector<Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {4, 2}, {5, 3}}));
  // The route and the sweep are compared without tolerance, so both must add the same prices in an
  // order that rounds alike.
  EXPECT_EQ(route.cost, scene.costOf(cellOf(scene, {5, 3})));
}

TEST(MapScene, CostsAndTheRouteAreAtTheChosenPrices) {
  // With the flow at 3 the drift along the bottom costs 3 a cell; the route
  // adds up at the same prices to the cost the sweep gives its target.
  const StepPrices prices = StepPrices::fromAxis(3, 2, 7);
  const MapScene scene = sceneOf(Point{0, 0}, Point{5, 3}, prices);
  EXPECT_EQ(scene.costOf(cellOf(scene, {3, 0})), 9.0);
  const double corner = scene.costOf(cellOf(scene, {5, 3}));
  EXPECT_EQ(scene.maxCost(), corner);
  ASSERT_TRUE(scene.route());
  EXPECT_EQ(scene.route()->cost, corner);
  double along = 0;
  const std::vector<Point>& path = scene.route()->path;
  for (std::size_t k = 1; k < path.size(); ++k) {
    // A step is priced by the drift of the cell it leaves, hence the grid value at path[k - 1] and
    // not at path[k].
    along += CostFunction{prices}(path[k - 1], path[k], scene.grid().values()[cellOf(scene, path[k - 1])]);
  }
  EXPECT_EQ(along, corner);
  // Guards against prices that are accepted and then ignored: the default prices must give the
  // corner another cost. The cell index from the first scene fits the second because both grids
  // come from the same fixture.
  EXPECT_NE(corner, sceneOf(Point{0, 0}).costOf(cellOf(scene, {5, 3})));
}

// A point outside the rectangle has its own drift but no cell in the grid. From (-1,0) the flow
// leads into (0,0) for 1 and on to (2,0) for 3 in all.
TEST(MapScene, ASourceOutsideTheRectangleCanBeLeftButATargetThereNeverReached) {
  const MapScene leaving = sceneOf(Point{-1, 0}, Point{2, 0});
  EXPECT_EQ(leaving.costOf(cellOf(leaving, {0, 0})), 1.0);
  EXPECT_EQ(leaving.route()->path.front(), (Point{-1, 0}));
  EXPECT_EQ(leaving.route()->cost, 3.0);

  const MapScene entering = sceneOf(Point{0, 0}, Point{-1, 0});
  // The route is present here but its path is empty and its cost is -1, which is how a target
  // without a way to it is reported; the optional is empty only when no target was asked for.
  EXPECT_TRUE(entering.route()->path.empty());
  EXPECT_EQ(entering.route()->cost, -1.0);
}

// The wording depends on the rectangle: (5,0) is inside it and unlisted, so it counts as blocked,
// while (9,9) and (-2,0) are outside and unlisted, so they are not points at all. The last two
// cases have a good source, which shows that the target is checked too.
TEST(MapScene, ASourceOrTargetThatIsNotOpenIsNamedInOneLine) {
  struct Case {
    Point from;
    std::optional<Point> to;
    std::string message;
  };
  const Case cases[] = {
      {{2, 2}, std::nullopt, "(2,2) is a blocked cell of \"fixture.csv\""},
      {{5, 0}, std::nullopt, "(5,0) is a blocked cell of \"fixture.csv\""},
      {{9, 9}, std::nullopt, "(9,9) is not a point of \"fixture.csv\""},
      {{-2, 0}, std::nullopt, "(-2,0) is not a point of \"fixture.csv\""},
      {{0, 0}, Point{1, 1}, "(1,1) is a blocked cell of \"fixture.csv\""},
      {{0, 0}, Point{0, -4}, "(0,-4) is not a point of \"fixture.csv\""},
  };
  for (const Case& c : cases) {
    try {
      sceneOf(c.from, c.to);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorvane
