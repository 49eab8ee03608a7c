// Barriers read from CSV lists (cell indices and map points, with and
// without a friction column, several files, over a sparse friction list),
// each against a plain Dijkstra over the eight-neighbour graph of the grid
// the barriers make; the refusals, one line each; and the content hash, which
// follows what the barriers do to the cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "run/grid_input.hpp"
#include "search/cost_surface.hpp"
#include "support/eight_neighbours.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Rock has to be tested with std::isnan: NaN is unequal to itself, so a comparison with kRock
// would never be true.
constexpr double kRock = std::numeric_limits<double>::quiet_NaN();

// One row of a barrier file: its cell, and its friction (NaN: none, rock).
struct Mark {
  Point cell;
  double factor;
};

// kCells has no friction column and can say rock only. The other two can say rock or a door, and
// differ in whether a row names its cell by indices or by a point on the map.
enum class Form { kCells, kCellsWithFriction, kMapWithFriction };

// Seventeen significant digits bring a double back exactly when it is read again, which the
// comparisons without tolerance need. The longest such text has 24 characters, so 32 are enough.
std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The barrier file that says `marks` in `form`.
std::string barrierText(const std::vector<Mark>& marks, Form form) {
  // The case of the header carries meaning: x,y are cell indices and X,Y are map coordinates.
  std::string text = form == Form::kCells               ? "x,y\n"
                     : form == Form::kCellsWithFriction ? "x,y,friction\n"
                                                        : "X,Y,friction\n";
  for (const Mark& m : marks) {
    if (form == Form::kMapWithFriction) {
      // The point lies inside its cell but off the centre: cell (3,2) is written as 3.25,2.75.
      // Rounding to the nearest whole number would give (3,3), so only taking the cell that holds
      // the point finds the right one.
      text += numberText(m.cell.x + 0.25) + "," + numberText(m.cell.y + 0.75);
    } else {
      text += std::to_string(m.cell.x) + "," + std::to_string(m.cell.y);
    }
    if (form != Form::kCells) {
      text += ',';
      // Rock is written as an empty field after the comma, as in "3,2,". The text "nan" can't be
      // used for it, because a friction of nan is refused.
      if (!std::isnan(m.factor)) text += numberText(m.factor);
    }
    text += "\n";
  }
  return text;
}

struct BarrierCase {
  const char* label;
  std::vector<Form> files;  // one barrier file each, in order
  bool withFriction;        // a sparse friction list read first
};

const BarrierCase kCases[] = {
    {"rock rows", {Form::kCells}, false},
    {"doors and rock by cell indices", {Form::kCellsWithFriction}, false},
    {"doors and rock by map points", {Form::kMapWithFriction}, false},
    {"two files, a cell named twice", {Form::kCellsWithFriction, Form::kMapWithFriction}, false},
    {"doors over a sparse friction list", {Form::kCellsWithFriction, Form::kCells}, true},
};

// Random marks on `grid`: about a third rock, the rest doors of friction
// 2, 3.5 or 10 (rock only for kCells); a cell may be named twice.
std::vector<Mark> randomMarks(const testing::EightNeighbourGrid& grid, Form form, std::mt19937& random) {
  std::vector<Mark> marks;
  for (int k = 0; k < 6; ++k) {
    // The braces fix the order of the two draws, x before y, so a seed gives the same cells with
    // any compiler.
    const Point cell{static_cast<int>(random() % static_cast<unsigned>(grid.width)),
                     static_cast<int>(random() % static_cast<unsigned>(grid.height))};
    // One draw in four is rock where the form has friction. For kCells the factor isn't drawn at
    // all, so that form takes fewer numbers from `random`.
    const double doors[] = {kRock, 2, 3.5, 10};
    marks.push_back(Mark{cell, form == Form::kCells ? kRock : doors[random() % 4]});
  }
  // The first cell is named a second time with friction 2. If it was a door of 3.5 its friction is
  // now multiplied by 7, and if it was rock it stays rock.
  if (form != Form::kCells) marks.push_back(Mark{marks.front().cell, 2});
  return marks;
}

// This is the rule the reader is held to: frictions of marks on the same cell multiply, and rock
// wins over any door whichever comes first, since nothing here opens a cell again.
void applyMarks(testing::EightNeighbourGrid& grid, const std::vector<Mark>& marks) {
  for (const Mark& m : marks) {
    if (std::isnan(m.factor)) {
      grid.open[grid.at(m.cell.x, m.cell.y)] = false;
    } else {
      grid.friction[grid.at(m.cell.x, m.cell.y)] *= m.factor;
    }
  }
}

// Every cell's cost from `source` over `grid` as the run reads it.
std::vector<double> surfaceOf(const DenseGrid& grid, Point source, const StepPrices& prices) {
  const Point sources[] = {source};
  return computeCostSurface(grid, sources, prices).cost;
}

// Each case and seed builds the same grid twice: as files that readGridInput reads, and as a plain
// model changed by applyMarks. The blocked cells are compared first, then the costs from several
// sources.
TEST(Barriers, ListsAgreeWithDijkstraOverTheGridTheyMake) {
  const testing::TempDir dir;
  std::size_t compared = 0;
  for (const BarrierCase& row : kCases) {
    for (unsigned seed = 0; seed < 12; ++seed) {
      // This one generator gives the grid, the friction and the marks in turn, so the case and
      // seed in a failure's label are enough to repeat it.
      std::mt19937 random(seed);
      testing::EightNeighbourGrid expected = testing::EightNeighbourGrid::random(7, 6, random);
      expected.open[expected.at(6, 5)] = true;  // the rectangle stays 7 x 6
      testing::writeFile(dir.file("grid.csv"), expected.pointsText());
      GridReading reading;
      reading.prices = expected.prices;
      std::string denseFriction = "x,y,f\n";
      if (row.withFriction) {
        std::string sparse = "x,y,f\n";
        for (int y = 0; y < expected.height; ++y) {
          for (int x = 0; x < expected.width; ++x) {
            const bool listed = random() % 3 == 0;
            // A listed friction runs from 1 to 4.5 in halves: a draw of 7 gives 1 + 7 / 2 = 4.5.
            // Cells that aren't listed count as 1.
            const double f = listed ? 1 + static_cast<double>(random() % 8) / 2 : 1.0;
            if (listed) sparse += std::to_string(x) + "," + std::to_string(y) + "," + numberText(f) + "\n";
            denseFriction += std::to_string(x) + "," + std::to_string(y) + "," + numberText(f) + "\n";
            // The model's friction is replaced here, not multiplied, so this has to come before
            // the marks are applied or it would wipe out the doors.
            expected.friction[expected.at(x, y)] = f;
          }
        }
        testing::writeFile(dir.file("friction.csv"), sparse);
        reading.frictionPath = dir.file("friction.csv");
      }
      for (std::size_t k = 0; k < row.files.size(); ++k) {
        const std::vector<Mark> marks = randomMarks(expected, row.files[k], random);
        // The marks go into the model file by file, and the next file's marks come on top of them,
        // as the paths are handed to the reader in the same order.
        applyMarks(expected, marks);
        const std::string path = dir.file("barrier" + std::to_string(k) + ".csv");
        testing::writeFile(path, barrierText(marks, row.files[k]));
        reading.barrierPaths.push_back(path);
      }
      const std::string label = std::string(row.label) + ", seed " + std::to_string(seed);
      const DenseGrid grid(readGridInput(dir.file("grid.csv"), nullptr, reading).points);
      std::vector<double> dense;
      for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
          // An ASSERT, because costs over a grid with other cells blocked would differ everywhere
          // and hide the cause.
          ASSERT_EQ(grid.values()[grid.indexOf(Point{x, y})] != kBlockedCell, expected.isOpen(x, y))
              << label << " at " << pointText(Point{x, y});
        }
      }
      for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
          // Open cells whose x + y is 0, 4 or 8 serve as sources, at most ten on a 7 x 6 grid.
          if (!expected.isOpen(x, y) || (x + y) % 4 != 0) continue;
          const std::vector<double> costs = surfaceOf(grid, Point{x, y}, reading.prices);
          // The costs are compared exactly, with no tolerance.
          EXPECT_EQ(costs, expected.leastCosts(Point{x, y})) << label << " from " << pointText(Point{x, y});
          ++compared;
          if (!row.withFriction) continue;
          // The same friction listed in full, 1s written out, reads the same.
          testing::writeFile(dir.file("dense.csv"), denseFriction);
          // The copy keeps the prices and the barrier files, so the friction list is the only
          // thing that changes.
          GridReading denseReading = reading;
          denseReading.frictionPath = dir.file("dense.csv");
          const DenseGrid fromDense(readGridInput(dir.file("grid.csv"), nullptr, denseReading).points);
          EXPECT_EQ(surfaceOf(fromDense, Point{x, y}, reading.prices), costs) << label;
        }
      }
    }
  }
  // Ten sources in each of 60 grids give 600 comparisons at most. This bound fails the test if
  // blocked cells ever leave too few of them.
  EXPECT_GT(compared, 200u);
}

// The one line a grid read with the barrier `text` is refused with.
std::string refusalOf(const testing::TempDir& dir, const std::string& text, const std::string& name = "b.csv") {
  testing::writeFile(dir.file("grid.csv"), "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,0\n2,1,0\n");
  testing::writeFile(dir.file(name), text);
  GridReading reading;
  reading.prices = StepPrices::fromAxis(1, 1, 1);
  reading.barrierPaths = {dir.file(name)};
  try {
    // Only an InputError is turned into text. Any other exception fails the test, and a read that
    // succeeds returns words that match no expected message.
    readGridInput(dir.file("grid.csv"), nullptr, reading);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no InputError)";
}

TEST(Barriers, BadRowsAreRefusedNamingFileAndLine) {
  const testing::TempDir dir;
  const std::string b = dir.file("b.csv");
  const std::pair<const char*, std::string> refused[] = {
      {"x,y,friction\n0,0,2\n1,1,heavy\n", b + ":3: friction \"heavy\" is not a number"},
      {"x,y,friction\n1,1,0\n",
       b + ":2: friction 0 is not a finite number above 0 (a barrier's friction multiplies its "
           "cells'; leave it empty for rock)"},
      {"x,y,friction\n1,1,-3\n",
       b + ":2: friction -3 is not a finite number above 0 (a barrier's friction multiplies its "
           "cells'; leave it empty for rock)"},
      {"x,y,friction\n1,1,nan\n",
       b + ":2: friction nan is not a finite number above 0 (a barrier's friction multiplies its "
           "cells'; leave it empty for rock)"},
      {"x,y\n0,0\n3,0\n", b + ":3: (3,0) lies outside the grid (0,0)..(2,1)"},
      {"x,y\n0,0\n1,zero\n", b + ":3: y is not a whole number in \"1,zero\""},
      {"x,y,friction\n0,0,inf\n", b + ":2: friction inf is not a finite number above 0 (a barrier's friction "
                                      "multiplies its cells'; leave it empty for rock)"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(refusalOf(dir, text), message) << text;
  // A map point off the grid is refused as any list's is.
  EXPECT_NE(refusalOf(dir, "X,Y\n9.5,0.5\n").find(b + ":2"), std::string::npos);
}

TEST(Barriers, AVectorLayerWithoutGisSupportIsOneLine) {
  // The refusal exists only in a program built without GIS support, so the test is skipped where
  // vector layers can be read.
  if (gisSupport() != nullptr) GTEST_SKIP() << "this program reads vector layers";
  const testing::TempDir dir;
  EXPECT_EQ(refusalOf(dir, "{}", "b.geojson"),
            "barriers \"" + dir.file("b.geojson") + "\" are a vector layer, but " + missingGisSupport());
}

TEST(Barriers, TheContentHashFollowsWhatTheBarriersDo) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("grid.csv"), "x,y,t\n0,0,0\n1,0,0\n2,0,0\n0,1,0\n1,1,0\n2,1,0\n");
  // Each call writes its lists to the same names, b0.csv onwards, so two hashes that differ do so
  // because of the contents and not the path. The name is made from one digit, which is enough for
  // ten files.
  const auto hashWith = [&](const std::vector<std::string>& texts) {
    GridReading reading;
    reading.prices = StepPrices::fromAxis(1, 1, 1);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::string path = dir.file(std::string("b") + static_cast<char>('0' + k) + ".csv");
      testing::writeFile(path, texts[k]);
      reading.barrierPaths.push_back(path);
    }
    return readGridInput(dir.file("grid.csv"), nullptr, reading).points.contentHash;
  };
  const std::uint64_t none = hashWith({});
  const std::uint64_t rock = hashWith({"x,y\n1,0\n"});
  EXPECT_NE(rock, none);
  // In turn, the hash has to change with the cell that is blocked, with a door in place of rock,
  // and with the door's friction.
  EXPECT_NE(hashWith({"x,y\n1,1\n"}), rock);
  EXPECT_NE(hashWith({"x,y,friction\n1,0,4\n"}), rock);
  EXPECT_NE(hashWith({"x,y,friction\n1,0,4\n"}), hashWith({"x,y,friction\n1,0,2\n"}));
  // The same cells said otherwise are the same grid.
  EXPECT_EQ(hashWith({"X,Y\n1.5,0.5\n"}), rock);
  // An empty friction says rock, so this row does to cell (1,0) just what the list without a
  // friction column does.
  EXPECT_EQ(hashWith({"x,y,friction\n1,0,\n"}), rock);
}

}  // namespace
}  // namespace quorvane
