// Barriers from vector layers (lines, polygons, points, doors with a friction
// field) on a points file and on a raster, read into listed points and into
// cells, against a plain Dijkstra over the eight-neighbour graph of the grid
// they make; and the refusals, one line each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gis/gdal_fixture.hpp"
#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "run/grid_input.hpp"
#include "search/cost_surface.hpp"
#include "support/eight_neighbours.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Each case states its barriers twice by hand, as map geometry and as the cells and factors that
// geometry should come to. The geometry is written out as GeoJSON and read back with the grid,
// while the cells are applied straight to a model grid, so a wrong set of touched cells shows up
// as a difference. Three readings are held against that one model: listed points from a points
// file, listed points from a raster, and a raster's cells. Rock is NaN throughout, which equals
// nothing, itself included, so it has to be recognised with std::isnan.
constexpr double kRock = std::numeric_limits<double>::quiet_NaN();

// A feature in a points file's map units (cell (x,y) is [x, x+1) x [y, y+1)):
// its GeoJSON geometry built from positions, and its friction (NaN: none).
struct Feature {
  // Copied into the GeoJSON as it stands, and it also picks how deeply the coordinates are
  // bracketed.
  std::string type;  // Point, LineString, Polygon
  // A polygon has to repeat its first position at the end, since geoJson does not close the ring.
  std::vector<std::pair<double, double>> positions;
  double friction;
};

// What a feature does: the cells it touches, by hand, and its friction.
struct Effect {
  std::vector<Point> cells;
  // NaN closes the cells; a number multiplies the friction they already have.
  double factor;
};

struct LayerCase {
  const char* label;
  std::vector<Feature> features;
  // Need not pair off with the features: in the last case five features make seven effects.
  std::vector<Effect> effects;
};

// Both ends are included, so column(3, 0, 4) is five cells; y0 above y1 gives none.
std::vector<Point> column(int x, int y0, int y1) {
  std::vector<Point> cells;
  for (int y = y0; y <= y1; ++y) cells.push_back(Point{x, y});
  return cells;
}

// Takes both x bounds before the y bounds, all inclusive: block(4, 6, 1, 3) is the nine cells from
// (4,1) to (6,3).
std::vector<Point> block(int x0, int x1, int y0, int y1) {
  std::vector<Point> cells;
  for (int x = x0; x <= x1; ++x) {
    for (const Point p : column(x, y0, y1)) cells.push_back(p);
  }
  return cells;
}

// All cases must fit the 8 by 6 grid of the test. The line at y 3.3 and the polygon from (6.6,
// 0.1) to (7.4, 0.4) pass through their cells without covering a centre, so a reading by centres
// alone would miss them. The wall fills column 3 in rows 0 to 4, which leaves the door at (3,5) as
// the only way across. In the last case two doors share cell (5,5), for a factor of 2 * 3 = 6, and
// cell (1,1) is both door and rock.
const LayerCase kCases[] = {
    // Every cell a feature touches, its centre covered or not.
    {"a line of rock",
     {{"LineString", {{3.5, 0.5}, {3.5, 4.5}}, kRock}, {"LineString", {{0.2, 3.3}, {1.8, 3.3}}, kRock}},
     {{column(3, 0, 4), kRock}, {block(0, 1, 3, 3), kRock}}},
    {"a polygon of rock",
     {{"Polygon", {{4.2, 1.2}, {6.8, 1.2}, {6.8, 3.8}, {4.2, 3.8}, {4.2, 1.2}}, kRock},
      {"Polygon", {{6.6, 0.1}, {7.4, 0.1}, {7.4, 0.4}, {6.6, 0.4}, {6.6, 0.1}}, kRock}},
     {{block(4, 6, 1, 3), kRock}, {block(6, 7, 0, 0), kRock}}},
    {"a wall with a door",
     {{"LineString", {{3.5, 0.5}, {3.5, 4.5}}, kRock}, {"Point", {{3.5, 5.5}}, 40}},
     {{column(3, 0, 4), kRock}, {{Point{3, 5}}, 40}}},
    {"a point of rock", {{"Point", {{2.5, 2.5}}, kRock}}, {{{Point{2, 2}}, kRock}}},
    {"doors multiply, rock wins",
     {{"Point", {{5.5, 5.5}}, 2},
      {"Point", {{5.7, 5.2}}, 3},
      {"Point", {{1.5, 1.5}}, 4},
      {"Polygon", {{1.1, 1.1}, {1.9, 1.1}, {1.9, 1.9}, {1.1, 1.9}, {1.1, 1.1}}, kRock},
      {"LineString", {{0.5, 4.5}, {2.5, 4.5}}, 5}},
     {{{Point{5, 5}}, 2},
      {{Point{5, 5}}, 3},
      {{Point{1, 1}}, 4},
      {{Point{1, 1}}, kRock},
      {column(0, 4, 4), 5},
      {column(1, 4, 4), 5},
      {column(2, 4, 4), 5}}},
};

// Seventeen significant digits bring a double back unchanged when the text is parsed.
std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The features as GeoJSON, each position put through `place`.
std::string geoJson(const std::vector<Feature>& features,
                    const std::function<std::pair<double, double>(std::pair<double, double>)>& place) {
  std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (std::size_t k = 0; k < features.size(); ++k) {
    const Feature& f = features[k];
    std::string coordinates;
    for (const auto& position : f.positions) {
      const auto [x, y] = place(position);
      coordinates += (coordinates.empty() ? "[" : ",[") + numberText(x) + "," + numberText(y) + "]";
    }
    // A Point's one position is already complete as [x,y]; a line needs one more bracket around
    // its list, and a polygon two, for its single ring.
    if (f.type == "LineString") coordinates = "[" + coordinates + "]";
    if (f.type == "Polygon") coordinates = "[[" + coordinates + "]]";
    text += std::string(k == 0 ? "" : ",") + "{\"type\":\"Feature\",\"properties\":{\"friction\":" +
            (std::isnan(f.friction) ? std::string("null") : numberText(f.friction)) + "},\"geometry\":{\"type\":\"" +
            f.type + "\",\"coordinates\":" + coordinates + "}}";
  }
  return text + "]}";
}

// The order of effects does not matter: factors multiply, and a closed cell is never opened again,
// even if a later effect changes its friction.
void applyEffects(testing::EightNeighbourGrid& grid, const std::vector<Effect>& effects) {
  for (const Effect& effect : effects) {
    for (const Point p : effect.cells) {
      if (std::isnan(effect.factor)) {
        grid.open[grid.at(p.x, p.y)] = false;
      } else {
        grid.friction[grid.at(p.x, p.y)] *= effect.factor;
      }
    }
  }
}

// Compares every cell's cost from a few sources of `expected` over cells read
// as `cells` (row-major from the bottom row) with the Dijkstra's.
void expectCosts(const testing::EightNeighbourGrid& expected, const SurfaceCells& cells, const std::string& label) {
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      // A failed ASSERT leaves only this helper, so the caller still goes on to its next reading.
      ASSERT_EQ(cells.values[expected.at(x, y)] != kBlockedCell, expected.isOpen(x, y))
          << label << " at " << pointText(Point{x, y});
      // Thins the sources to at most ten of the 48 cells: x 0 and 5 in row 0, x 3 in row 1, x 1
      // and 6 in row 2, and so on.
      if (!expected.isOpen(x, y) || (x + 2 * y) % 5 != 0) continue;
      const Point sources[] = {Point{x, y}};
      EXPECT_EQ(computeCostSurface(cells, sources, expected.prices).cost, expected.leastCosts(Point{x, y}))
          << label << " from " << pointText(Point{x, y});
    }
  }
}

TEST(BarrierLayers, AgreeWithDijkstraOnAPointsFileAndARaster) {
  const testing::TempDir dir;
  for (const LayerCase& row : kCases) {
    // Seeded anew for each case, so every case starts from the same grid and fails the same way
    // whichever cases ran before it.
    std::mt19937 random(7);
    testing::EightNeighbourGrid expected = testing::EightNeighbourGrid::random(8, 6, random, 1000000);
    // On a points file, the features as they are.
    testing::writeFile(dir.file("grid.csv"), expected.pointsText());
    testing::writeFile(dir.file("b.geojson"), geoJson(row.features, [](auto p) { return p; }));
    // On a raster of 10 m cells whose bottom-left corner lies at (1000, 2000).
    testing::TestRaster raster{8, 6, GDT_Int32, {}, std::nullopt, std::array<double, 6>{1000, 10, 0, 2060, 0, -10}, ""};
    // The raster is stored from the top down, so its row r is grid row 5 - r.
    for (int r = 0; r < 6; ++r) {
      for (int x = 0; x < 8; ++x) raster.topDown.push_back(expected.flow[expected.at(x, 5 - r)]);
    }
    testing::writeTestRaster(dir.file("grid.tif"), raster);
    // The same shapes in the raster's metres: (3.5, 0.5) becomes (1035, 2005), which is column 3
    // and the bottom row, as on the points file.
    testing::writeFile(dir.file("m.geojson"), geoJson(row.features, [](auto p) {
                         return std::pair{1000 + 10 * p.first, 2000 + 10 * p.second};
                       }));
    // Comes after the grid files are written, so that the barriers can reach the readings only
    // through the layer.
    applyEffects(expected, row.effects);
    GridReading reading;
    reading.prices = expected.prices;
    reading.barrierPaths = {dir.file("b.geojson")};
    const DenseGrid fromPoints(readGridInput(dir.file("grid.csv"), nullptr, reading).points);
    expectCosts(expected, SurfaceCells::of(fromPoints.cells()), std::string(row.label) + " on a points file");
    reading.barrierPaths = {dir.file("m.geojson")};
    const DenseGrid listed(readGridInput(dir.file("grid.tif"), nullptr, reading).points);
    expectCosts(expected, SurfaceCells::of(listed.cells()), std::string(row.label) + " on a raster's listed points");
    const GridCells cells = readGridCells(dir.file("grid.tif"), nullptr, reading);
    ASSERT_TRUE(cells.raster.has_value());
    expectCosts(expected, SurfaceCells::of(*cells.raster), std::string(row.label) + " on a raster's cells");
    // Both ways of reading the raster must also agree on the content hash, not just on costs.
    EXPECT_EQ(cells.raster->contentHash == listed.cells().contentHash, true) << row.label;
  }
}

std::string refusalOf(const testing::TempDir& dir, const std::string& name, const std::string& text) {
  testing::writeFile(dir.file("grid.csv"), "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,0\n2,1,0\n");
  // An empty text writes no layer, which is how a missing file is tested.
  if (!text.empty()) testing::writeFile(dir.file(name), text);
  GridReading reading;
  reading.barrierPaths = {dir.file(name)};
  try {
    readGridInput(dir.file("grid.csv"), nullptr, reading);
  } catch (const InputError& error) {
    return error.what();
  }
  // Returned when the layer is accepted, so the comparison fails with a readable text; an
  // exception of another type passes through to the test.
  return "(no InputError)";
}

TEST(BarrierLayers, RefusalsAreOneLineNamingTheFile) {
  const testing::TempDir dir;
  const auto point = [](const std::string& properties) {
    return "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{" + properties +
           "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[0.5,0.5]}}]}";
  };
  const std::string b = dir.file("b.geojson");
  EXPECT_EQ(refusalOf(dir, "b.geojson", point("\"friction\":\"heavy\"")),
            "barriers \"" + b + "\": the field \"friction\" holds String values, not numbers");
  EXPECT_EQ(
      refusalOf(dir, "b.geojson", point("\"friction\":0")),
      b + " feature 0: friction 0 is not a finite number above 0 (a barrier's friction multiplies its cells'; leave it "
          "empty for rock)");
  // The 31 characters after the path end inside the word "not", so only the start of the message
  // is compared.
  EXPECT_EQ(refusalOf(dir, "b.geojson", point("\"friction\":-2.5")).substr(0, b.size() + 31),
            b + " feature 0: friction -2.5 is no");
  EXPECT_EQ(refusalOf(dir, "missing.gpkg", ""),
            "cannot open barriers \"" + dir.file("missing.gpkg") + "\": No such file or directory");
  // With position 0, rfind can match only at the very start, so this checks the prefix and leaves
  // the reason after it open.
  EXPECT_EQ(refusalOf(dir, "junk.geojson", "not a layer at all")
                .rfind("cannot read barriers \"" + dir.file("junk.geojson") + "\": ", 0),
            0u);
}

}  // namespace
}  // namespace quorvane
