// The marks along each escapeway: their cells and summed costs against the
// route's own steps priced here, their count per spacing, their table, and
// the command lines refused.
#include "run/escapeway_marks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "search/step_price.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// A 6 by 2 corridor whose flow runs along +x, but for two cells of the top
// row that run along +y, so that some steps are across; refuges at both
// right-hand ends, places at the left and inside.
struct Corridor {
  testing::TempDir dir;
  // Writes the three input files. The flows set here must agree with angleAt(), from which the
  // tests price the steps again. The comma in "Q, west" is there to make the marks table quote a
  // name.
  Corridor() {
    std::string grid = "x,y,t\n";
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 6; ++x) {
        grid += std::to_string(x) + "," + std::to_string(y) + "," + (y == 1 && (x == 1 || x == 3) ? "90" : "0") + "\n";
      }
    }
    testing::writeFile(dir.file("g.csv"), grid);
    testing::writeFile(dir.file("r.csv"), "x,y,name\n5,0,A\n5,1,B\n");
    testing::writeFile(dir.file("p.csv"), "x,y,name\n0,0,P\n2,1,\"Q, west\"\n");
  }
  // Runs the search through the library, giving the cells and unrounded costs that the printed
  // tables do not. There is one pair per place, in the order of p.csv: P at index 0, Q at index 1.
  FoundEscapeways found() const {
    SweepObserver observer;
    return findEscapewaysIn(dir.file("g.csv"), EscapeEnds{dir.file("p.csv"), dir.file("r.csv")}, GridReading{},
                            observer);
  }
  // Has to repeat the flows the constructor writes; a difference would make the expected sums
  // wrong, not the marks.
  int angleAt(Point cell) const { return cell.y == 1 && (cell.x == 1 || cell.x == 3) ? 90 : 0; }
};

// The route's steps priced from its cells, summed from the place: the sum at each cell.
std::vector<double> stepSums(const Corridor& corridor, const std::vector<Point>& cells) {
  // The place itself has sum 0, so sums[k] belongs to cells[k] and both vectors have the same
  // length, provided the route has at least one cell.
  std::vector<double> sums{0.0};
  for (std::size_t k = 1; k < cells.size(); ++k) {
    const std::int64_t dx = cells[k].x - cells[k - 1].x;
    const std::int64_t dy = cells[k].y - cells[k - 1].y;
    // A step is priced by the flow of the cell it leaves, not the one it enters. Leaving (3,1),
    // where the flow is 90, for (4,1) is therefore across and costs 2 sqrt2, while entering (3,1)
    // from (2,1), where it is 0, costs 1.
    sums.push_back(sums.back() + stepPrice(classifyStep(dx, dy, corridor.angleAt(cells[k - 1])), dx != 0 && dy != 0));
  }
  return sums;
}

TEST(EscapewayMarks, EachMarkIsTheFirstCellWhoseStepSumReachesItsMultiple) {
  const Corridor corridor;
  const FoundEscapeways found = corridor.found();
  ASSERT_EQ(found.pairs.size(), 2U);
  // From spacings shorter than a single step, where one cell takes several marks, to 100, which is
  // above every route's cost and must give none.
  for (const double spacing : {0.5, 1.0, 1.5, 2.0, 4.0, 100.0}) {
    const std::vector<EscapewayMark> marks = escapewayMarks(found, spacing);
    std::vector<EscapewayMark> expected;
    // The expected marks are built by place, then rank, then multiple, and compared index by
    // index, so this nesting also fixes the order escapewayMarks() must return.
    for (std::size_t place = 0; place < found.pairs.size(); ++place) {
      int rank = 1;
      for (const Escapeway* route : {&found.pairs[place].first, &found.pairs[place].second}) {
        ASSERT_FALSE(route->cells.empty());
        const std::vector<double> sums = stepSums(corridor, route->cells);
        // Exact equality is intended: it holds when both sides add the same prices in the same
        // order from the place. It also guards the loops below, which rely on sums.back() being
        // the route's cost.
        ASSERT_EQ(sums.back(), route->cost);
        // The comparison is strict, so a multiple equal to the route's cost gives no mark: cost 5
        // at spacing 1 stops at k = 4. It also keeps the inner search in range, as the last sum
        // always exceeds the multiple sought.
        for (std::uint64_t k = 1; static_cast<double>(k) * spacing < sums.back(); ++k) {
          std::size_t at = 0;
          while (sums[at] < static_cast<double>(k) * spacing) ++at;
          // The mark carries the sum at its cell, not the multiple. On P's first route the sums
          // are 0 to 5; at spacing 1.5 the marks cost 2, 3 and 5. At spacing 0.5, k = 1 and k = 2
          // both fall on (1,0).
          expected.push_back({place, rank, k, sums[at], route->cells[at]});
        }
        ++rank;
      }
    }
    // Stops here on a difference, since the loop below indexes both vectors by the same m.
    ASSERT_EQ(marks.size(), expected.size()) << spacing;
    for (std::size_t m = 0; m < marks.size(); ++m) {
      EXPECT_EQ(marks[m].place, expected[m].place) << spacing << " mark " << m;
      EXPECT_EQ(marks[m].rank, expected[m].rank) << spacing << " mark " << m;
      EXPECT_EQ(marks[m].k, expected[m].k) << spacing << " mark " << m;
      EXPECT_EQ(marks[m].cost, expected[m].cost) << spacing << " mark " << m;
      EXPECT_EQ(marks[m].cell, expected[m].cell) << spacing << " mark " << m;
    }
  }
}

TEST(EscapewayMarks, CountsTheMultiplesBelowEachRoutesCost) {
  const Corridor corridor;
  const FoundEscapeways found = corridor.found();
  // P's routes cost 5 (along row 0) and 1 + 3 sqrt2 + 1 + 2 sqrt2 (two
  // across steps), Q's 2 + sqrt2 and 2 + 2 sqrt2 (one across step); a
  // multiple equal to a route's cost is no mark.
  const struct {
    double spacing;
    // Summed over the four routes in the order of costs below. For 2.5: cost 5 has one multiple
    // below it, 9.07 has three (2.5, 5, 7.5), 3.41 and 4.83 one each, so 6.
    std::size_t marks;
  } cases[] = {{1.0, 4 + 9 + 3 + 4}, {2.5, 1 + 3 + 1 + 1}, {5.0, 0 + 1 + 0 + 0}, {1000.0, 0}};
  const double costs[] = {found.pairs[0].first.cost, found.pairs[0].second.cost, found.pairs[1].first.cost,
                          found.pairs[1].second.cost};
  // Whole-number steps add up exactly in a double, and the counts at 1, 2.5 and 5 depend on this
  // cost being exactly 5. The others contain sqrt2 and are compared with a tolerance.
  ASSERT_EQ(costs[0], 5.0);
  EXPECT_NEAR(costs[1], 2 + 5 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(costs[2], 2 + std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(costs[3], 2 + 2 * std::sqrt(2.0), 1e-12);
  for (const auto& c : cases) EXPECT_EQ(escapewayMarks(found, c.spacing).size(), c.marks) << c.spacing;
}

TEST(EscapewayMarks, WrittenWithTheTableAsTheCommandGivesThem) {
  const Corridor corridor;
  const auto run = testing::runQuorvane({"escapeways", corridor.dir.file("g.csv"), "--from", corridor.dir.file("p.csv"),
                                         "--to", corridor.dir.file("r.csv"), "-o", corridor.dir.file("o.csv"),
                                         "--marks", "2.5", "--marks-output", corridor.dir.file("m.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  const FoundEscapeways found = corridor.found();
  // Asking for marks must leave the escapeways table as it is without them.
  EXPECT_EQ(testing::readFile(corridor.dir.file("o.csv")), escapewaysCsv(found, PointForm::kCells, std::nullopt));
  const std::string marks = testing::readFile(corridor.dir.file("m.csv"));
  EXPECT_EQ(marks.substr(0, marks.find('\n') + 1), "place,name,rank,k,cost,x,y\n");
  // P's first route runs along row 0 with a cost of 1 a step, so 2.5 is first reached at (3,0),
  // where the sum is 3.
  EXPECT_NE(marks.find("\n0,P,1,1,3,3,0\n"), std::string::npos) << marks;
  EXPECT_NE(marks.find("\n1,\"Q, west\",1,1,"), std::string::npos) << marks;
  // The header and the six marks counted for spacing 2.5 in the test above.
  EXPECT_EQ(testing::lineCount(marks), 1U + 6U);
  EXPECT_NE(run.out.find("6 marks written to "), std::string::npos) << run.out;
}

TEST(EscapewayMarks, RefusedWithOneLine) {
  const Corridor corridor;
  const std::vector<std::string> base = {
      "escapeways", corridor.dir.file("g.csv"), "--from", "0,0",
      "--to",       corridor.dir.file("r.csv"), "-o",     corridor.dir.file("o.csv")};
  const struct {
    std::vector<std::string> more;
    // A part of the message that must appear on standard error. In the last case the marks are
    // sent to the file -o already names, and the message has to name that file.
    std::string says;
  } cases[] = {
      {{"--marks", "2"}, "--marks C needs --marks-output FILE"},
      {{"--marks-output", corridor.dir.file("m.csv")}, "--marks-output needs --marks C"},
      {{"--marks", "0", "--marks-output", corridor.dir.file("m.csv")}, "--marks: expected a cost above 0, got 0"},
      {{"--marks", "-1", "--marks-output", corridor.dir.file("m.csv")}, "--marks"},
      {{"--marks", "2", "--marks-output", corridor.dir.file("m.txt")}, "expected a name ending .csv"},
      {{"--marks", "30min", "--marks-output", corridor.dir.file("m.csv")}, "--speeds"},
      {{"--marks", "2", "--marks-output", corridor.dir.file("o.csv")}, "o.csv"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto run = testing::runQuorvane(args);
    EXPECT_NE(run.status, 0) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("error"), std::string::npos) << run.err;
    // A refusal must come before either output is created. The cases share one directory, so a
    // file left by one would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists(corridor.dir.file("o.csv"))) << c.says;
    EXPECT_FALSE(std::filesystem::exists(corridor.dir.file("m.csv"))) << c.says;
  }
}

}  // namespace
}  // namespace quorvane
