// --speeds WITH,ACROSS,AGAINST: the same costs as --prices 1/WITH,1/ACROSS,
// 1/AGAINST in map units on every command, an independent search's seconds
// on a small grid, cost values given as times, and what is refused.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run/prices_text.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Runs the command line on small grids kept in a temporary directory per test, and compares what
// it writes with a second source for the same answer. That source is the same run priced by
// reciprocals, a Dijkstra search written out here, or figures worked by hand. The random grids and
// their options pass through text, so the helpers write each double in a form that reads back
// exactly, which lets outputs be compared byte for byte. One test calls the time reader directly,
// and the last ones check exit statuses and error text.
std::string readAll(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, which the raster comparison needs. A file
  // that can't be opened reads as an empty string, so callers check the run's status first.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shortest plain decimal that reads back as `value`.
std::string plain(double value) {
  // Fixed notation of a very large or very small double can run past 300 characters; 400 holds any
  // finite one.
  char buffer[400];
  // Fixed format keeps exponents out of the options, since --speeds takes plain decimals. With no
  // precision given, to_chars writes the fewest digits that restore the same double, so 1 / 1.4
  // reaches the program unrounded.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return {buffer, result.ptr};
}

// A width x height points file on the lattice of `cellSize`, random multiples
// of 45 degrees, about one cell in six rock.
std::string randomGrid(int width, int height, double cellSize, unsigned seed) {
  // The generator's sequence is set by the standard, and plain remainders are used instead of
  // library distributions, so a seed gives the same grid on every platform.
  std::mt19937 random(seed);
  std::ostringstream text;
  text << "x,y,t\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rock is written as 1, which is no multiple of 45. Otherwise a second draw of 0 to 7 maps
      // to -135 to 180: a draw of 3 gives 3 * 45 - 135 = 0, which is east.
      const int angle = random() % 6 == 0 ? 1 : static_cast<int>(random() % 8) * 45 - 135;
      text << plain(x * cellSize) << "," << plain(y * cellSize) << "," << angle << "\n";
    }
  }
  return text.str();
}

TEST(Speeds, CostTheSameAsTheReciprocalPricesInMapUnitsOnEveryCommand) {
  const testing::TempDir dir;
  // The cell sizes lie on both sides of 1, so a cost that left out the cell size, or applied it
  // twice, would show. The fourth case has one speed for all three classes.
  const struct {
    double cellSize;
    double with, across, against;
  } cases[] = {{1, 1.4, 0.9, 0.25}, {2, 1.3, 0.7, 0.11}, {0.5, 3, 1, 0.3}, {4, 0.6, 0.6, 0.6}, {0.25, 2.5, 1.7, 0.05}};
  unsigned seed = 7;
  for (const auto& c : cases) {
    const std::string grid = dir.file(std::to_string(seed) + ".csv");
    // The seed is advanced only after the file has been named from it, so 7.csv holds the grid of
    // seed 7 and each case gets its own file and grid.
    testing::writeFile(grid, randomGrid(7, 6, c.cellSize, seed++));
    const std::string speeds = plain(c.with) + "," + plain(c.across) + "," + plain(c.against);
    // A price is the time one map unit takes: a speed of 0.25 becomes a price of 4. The division
    // is done in double and printed in full, so both runs can start from identical numbers.
    const std::string prices = plain(1 / c.with) + "," + plain(1 / c.across) + "," + plain(1 / c.against);
    const std::string size = plain(c.cellSize);
    // The corner opposite 0,0 on the 7 x 6 grid, in map units: with 2-unit cells it is 12,10.
    const std::string far = plain(6 * c.cellSize) + "," + plain(5 * c.cellSize);
    // The arguments are taken by value because the shared options are appended to them. Both sides
    // of a comparison go through here, so they differ only in the pricing option and in the output
    // names the caller passes.
    const auto run = [&](std::vector<std::string> args, const std::string& priced, const std::string& value) {
      args.insert(args.end(), {priced, value, "--cell-size", size, "-q"});
      return testing::runQuorvane(args);
    };
    const auto timed = [&](std::vector<std::string> args) { return run(std::move(args), "--speeds", speeds); };
    const auto priced = [&](std::vector<std::string> args) { return run(std::move(args), "--prices", prices); };
    // All pairs, every digit.
    const auto a = timed({grid, "--precision", "full", "-o", dir.file("timed.csv")});
    const auto b = priced({grid, "--precision", "full", "-o", dir.file("priced.csv")});
    // The output names are reused by every case, so a failed run could leave the previous case's
    // file to be compared, or two missing files that compare equal as empty. Stopping here rules
    // out both.
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(readAll(dir.file("timed.csv")), readAll(dir.file("priced.csv"))) << speeds;
    // The route, printed in full.
    const auto routeTimed = timed({"route", grid, "0,0", far, "--coords", "map", "--precision", "full"});
    const auto routePriced = priced({"route", grid, "0,0", far, "--coords", "map", "--precision", "full"});
    // The statuses are compared with each other and not with 0, because random rock may cut the
    // two corners apart; both runs must then end alike.
    EXPECT_EQ(routeTimed.status, routePriced.status) << routeTimed.err;
    EXPECT_EQ(routeTimed.out, routePriced.out) << speeds;
    // The surface raster, byte for byte.
    const auto surfaceTimed = timed({"surface", grid, "--from", "0,0", "--coords", "map", "-o", dir.file("t.tif")});
    const auto surfacePriced = priced({"surface", grid, "--from", "0,0", "--coords", "map", "-o", dir.file("p.tif")});
    ASSERT_EQ(surfaceTimed.status, 0) << surfaceTimed.err;
    ASSERT_EQ(surfacePriced.status, 0) << surfacePriced.err;
    // Equal bytes mean that the raster's metadata must agree as well as its costs.
    EXPECT_EQ(readAll(dir.file("t.tif")), readAll(dir.file("p.tif"))) << speeds;
  }
}

// The costs of an all-pairs CSV, by "x1,y1,x2,y2".
std::vector<std::pair<std::string, double>> costsOf(const std::string& csv) {
  std::vector<std::pair<std::string, double>> costs;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // The four point columns are joined again as the key and the fifth is the cost; a later
    // column, such as the distance, is ignored. A row needs at least five fields.
    costs.emplace_back(fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3], std::stod(fields[4]));
  }
  return costs;
}

// Least seconds between every pair of a grid whose every open cell flows
// east, as a plain Dijkstra over the eight neighbours finds them, each
// step S / v or S sqrt(2) / v for one speed v: every step's class the same.
TEST(Speeds, SecondsAreAnIndependentSearchsOnAGridOfOneSpeed) {
  const testing::TempDir dir;
  constexpr int kWidth = 5;
  constexpr int kHeight = 4;
  constexpr double kCell = 3;
  constexpr double kSpeed = 1.25;
  const std::vector<std::pair<int, int>> rock = {{1, 1}, {2, 1}, {3, 2}, {1, 3}};
  // Used both to write the grid and to search it, so the program and the search see the same rock.
  const auto isRock = [&](int x, int y) { return std::find(rock.begin(), rock.end(), std::pair{x, y}) != rock.end(); };
  std::ostringstream text;
  text << "x,y,t\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) text << x * kCell << "," << y * kCell << "," << (isRock(x, y) ? 1 : 0) << "\n";
  }
  testing::writeFile(dir.file("g.csv"), text.str());
  // With one speed for all three classes, the direction of flow can't change a cost: a straight
  // step takes 3 / 1.25 = 2.4 s and a diagonal one about 3.394 s.
  const std::string speed = plain(kSpeed);
  const auto run = testing::runQuorvane({dir.file("g.csv"), "--speeds", speed + "," + speed + "," + speed,
                                         "--cell-size", "3", "--precision", "full", "-q", "-o", dir.file("r.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto costs = costsOf(readAll(dir.file("r.csv")));
  // Without any rows the loop below would check nothing and the test would pass.
  ASSERT_FALSE(costs.empty());
  for (const auto& [pair, cost] : costs) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    char comma = 0;
    // Reading the coordinates as integers works because the cell size is a whole number, so each
    // one is a multiple of 3.
    std::istringstream(pair) >> x1 >> comma >> y1 >> comma >> x2 >> comma >> y2;
    const auto index = [](int x, int y) { return y * kWidth + x; };
    // The search starts afresh for each row. The open cells are all connected, so no infinity is
    // left at an open target.
    std::vector<double> best(kWidth * kHeight, std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, int>;
    // std::greater puts the least cost on top; the default order would give the greatest.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    // Dividing by the cell size of 3 turns map coordinates into cells: 12,6 is cell (4,2), at
    // index 2 * 5 + 4 = 14.
    best[index(x1 / 3, y1 / 3)] = 0;
    queue.push({0, index(x1 / 3, y1 / 3)});
    while (!queue.empty()) {
      const auto [d, at] = queue.top();
      queue.pop();
      // An improved cell is queued again while its older entry stays behind; that entry carries a
      // larger cost than the best known and is dropped here.
      if (d > best[at]) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = at % kWidth + dx;
          const int y = at / kWidth + dy;
          // Only the cell stepped into is tested for rock, so a diagonal may pass between two rock
          // cells, as from (2,2) to (3,1) between (2,1) and (3,2).
          if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= kWidth || y >= kHeight || isRock(x, y)) continue;
          const double step = (dx != 0 && dy != 0 ? kCell * std::sqrt(2.0) : kCell) / kSpeed;
          if (d + step < best[index(x, y)]) {
            best[index(x, y)] = d + step;
            queue.push({d + step, index(x, y)});
          }
        }
      }
    }
    // The two sums may round differently, so the tolerance grows with the cost; the added 1 keeps
    // it above zero for a cell paired with itself.
    EXPECT_NEAR(cost, best[index(x2 / 3, y2 / 3)], 1e-12 * (1 + cost)) << pair;
  }
}

TEST(Speeds, AStepAgainstTheFlowTakesTheCellSizeOverTheSlowestSpeed) {
  const testing::TempDir dir;
  // An eastward corridor of four cells 2 m apart: west is against the flow.
  testing::writeFile(dir.file("c.csv"), "x,y,t\n0,0,0\n2,0,0\n4,0,0\n6,0,0\n");
  const auto run = testing::runQuorvane(
      {"route", dir.file("c.csv"), "6,0", "0,0", "--coords", "map", "--speeds", "2,1,0.5", "--cell-size", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Three steps west at 0.5 m/s take 2 / 0.5 = 4 s each, 12 in all. Only the first line of the
  // output is compared.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Least cost from (6,0) to (0,0): 12");
  const auto with = testing::runQuorvane(
      {"route", dir.file("c.csv"), "0,0", "6,0", "--coords", "map", "--speeds", "2,1,0.5", "--cell-size", "2"});
  // The same corridor with the flow: three steps of 2 / 2 = 1 s.
  EXPECT_EQ(with.out.substr(0, with.out.find('\n')), "Least cost from (0,0) to (6,0): 3");
}

TEST(Speeds, TimesReadAsSecondsAndOtherUnitsAreRefused) {
  // Three outcomes are told apart: a time, a plain number left to be read as a cost (neither timed
  // nor a problem), and text refused with a problem. The last includes a number too large for a
  // double, such as 1e999h.
  const struct {
    std::string given;
    bool timed;
    double seconds;
    bool problem;
  } cases[] = {
      {"90s", true, 90, false},   {"30min", true, 1800, false}, {"1.5h", true, 5400, false}, {"0.5s", true, 0.5, false},
      {"2h", true, 7200, false},  {"90", false, 0, false},      {"12.5", false, 0, false},   {"inf", false, 0, false},
      {"30m", false, 0, true},    {"2days", false, 0, true},    {"1.5hr", false, 0, true},   {"5sec", false, 0, true},
      {"1.5.2h", false, 0, true}, {"1e999h", false, 0, true},
  };
  for (const auto& c : cases) {
    const TimeReading reading = readTimeText(c.given);
    EXPECT_EQ(reading.timed, c.timed) << c.given;
    EXPECT_EQ(!reading.problem.empty(), c.problem) << c.given;
    if (c.timed) {
      // Exact equality holds because these products are whole or exactly representable, as 1.5 *
      // 3600 = 5400. For untimed text the 0 in the table is not checked.
      EXPECT_EQ(reading.seconds, c.seconds) << c.given;
    }
  }
}

TEST(Speeds, TimedCostValuesCutAsTheirSecondsAndAreRefusedWithoutSpeeds) {
  const testing::TempDir dir;
  // Eastward, 10 m cells at 1 m/s with the flow: 10 s a cell.
  testing::writeFile(dir.file("c.csv"), "x,y,t\n0,0,0\n10,0,0\n20,0,0\n30,0,0\n");
  // Kept apart from the files and the cut-off, since the commands refused further down must run
  // without --speeds.
  const std::vector<std::string> timed = {"--speeds", "1,1,1", "--cell-size", "10", "-q"};
  std::vector<std::string> minutes = {dir.file("c.csv"), "--sources",  dir.file("s.csv"), "-o",
                                      dir.file("m.csv"), "--max-cost", "0.35min"};
  testing::writeFile(dir.file("s.csv"), "x,y\n0,0\n");
  testing::writeFile(dir.file("refuges.csv"), "x,y\n2,0\n3,0\n");
  minutes.insert(minutes.end(), timed.begin(), timed.end());
  ASSERT_EQ(testing::runQuorvane(minutes).status, 0);
  // 21 s: the cells 10 and 20 s away, not the one 30 s away.
  EXPECT_EQ(readAll(dir.file("m.csv")), "x1,y1,x2,y2,cost,distance\n0,0,0,0,0,0\n0,0,10,0,10,10\n0,0,20,0,20,20\n");
  const std::string line =
      " is a time, but this run prices steps, not time: give --speeds, or the cost as a plain number\n";
  const std::vector<std::vector<std::string>> untimed = {
      {dir.file("c.csv"), "--max-cost", "30min", "-o", dir.file("u.csv")},
      {"surface", dir.file("c.csv"), "--from", "0,0", "--max-cost", "90s", "-o", dir.file("u.tif")},
      {"escapeways", dir.file("c.csv"), "--from", "0,0", "--to", dir.file("refuges.csv"), "--limit", "1h", "-o",
       dir.file("u.csv")},
  };
  for (const auto& command : untimed) {
    const auto run = testing::runQuorvane(command);
    EXPECT_EQ(run.status, 2) << command[0];
    // Only the shared ending of the message is searched for, as one text serves three commands
    // with different values and options.
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    // Exactly one newline means that the refusal is a single line, with no usage text or second
    // error after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(Speeds, RefusedWithOneLineNamingTheFix) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("g.csv"), "x,y,t\n0,0,0\n1,0,0\n");
  const std::string grid = dir.file("g.csv");
  // Status 1 goes with a points file that lacks a cell size, and 2 with options wrong in
  // themselves. The value with 400 zeros is 1e-401, below the smallest double, so it can't count
  // as above 0 although its digits say so; the message repeats it as given.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"route", grid, "0,0", "1,0", "--speeds", "1,1,1"},
       1,
       "quorvane: error: points file \"" + grid +
           "\" has no cell size: give --cell-size S, the side of its cells in metres, for --speeds\n"},
      {{"route", grid, "0,0", "1,0", "--speeds", "1,1,1", "--prices", "1,1,1"},
       2,
       "quorvane: error: --prices excludes --speeds\n"},
      {{"route", grid, "0,0", "1,0", "--speeds", "1,0,1"},
       2,
       "quorvane: error: --speeds: ACROSS must be a number above 0 (and, with its reciprocal, within a double's "
       "range), got 0\n"},
      {{"route", grid, "0,0", "1,0", "--speeds", "1,1"},
       2,
       "quorvane: error: --speeds: expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1,1\n"},
      {{"route", grid, "0,0", "1,0", "--speeds", "1,1,0." + std::string(400, '0') + "1"},
       2,
       "quorvane: error: --speeds: AGAINST must be a number above 0 (and, with its reciprocal, within a double's "
       "range), got 0." +
           std::string(400, '0') + "1\n"},
      {{grid, "--speeds", "1,1,-2", "-o", dir.file("r.csv")},
       2,
       "quorvane: error: --speeds: AGAINST must be a plain decimal number (such as 2.5), got -2\n"},
  };
  for (const auto& c : cases) {
    const auto run = testing::runQuorvane(c.args);
    EXPECT_EQ(run.status, c.status) << c.says;
    // The comparison takes in the newline. If there is none, npos + 1 wraps to 0 and the empty
    // result fails to match.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.says);
  }
}

}  // namespace
}  // namespace quorvane
