// Row text: single rows at the extremes, and whole blocks with and without
// the distance cache, points outside the rectangle, at each precision.
#include "results/row_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid/points_file.hpp"
#include "results/answer_blocks.hpp"

namespace quorvane {
namespace {

// Formats both points' columns first and hands them to formatRow as ready text. An int takes at
// most 11 characters, so two of them with a comma after each come to exactly 24. The distance is
// passed as a callable that writes at the given position and returns the new end.
std::string row(Point source, Point target, double cost, double distance, Precision precision) {
  char sourceColumns[24];
  char targetColumns[24];
  char text[kMaxRowLength];
  char* end = formatRow(text, std::string_view(sourceColumns, formatPointColumns(sourceColumns, source)),
                        std::string_view(targetColumns, formatPointColumns(targetColumns, target)), cost, precision,
                        [&](char* out) { return formatDouble(out, distance, precision); });
  return std::string(text, end);
}

TEST(FormatRow, SixValuesAndANewline) {
  EXPECT_EQ(row({0, 0}, {5, 5}, -1.0, 7.0710678118654755, Precision{}), "0,0,5,5,-1,7.07107\n");
  EXPECT_EQ(row({3, 4}, {3, 4}, 0.0, 0.0, Precision{}), "3,4,3,4,0,0\n");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and
  // negating it would yield a wider type. At seventeen digits 1e300 shows the double actually
  // stored, 1.0000000000000001e+300, which makes the row longer.
  const std::string widest = row({-2147483647 - 1, 2147483647}, {-1, 0}, 1e300, 2262.7416997969517, Precision{17});
  EXPECT_EQ(widest, "-2147483648,2147483647,-1,0,1.0000000000000001e+300,2262.7416997969517\n");
  EXPECT_LE(widest.size(), kMaxRowLength);
}

TEST(FormatMapColumns, ShortestTextThatReadsBackTheSameDoubles) {
  struct Case {
    MapXY position;
    const char* text;
  };
  // 0.1 + 0.2 differs from 0.3 in its last bits and needs all seventeen digits, while the others
  // stop as soon as the text identifies the double.
  const Case cases[] = {
      {{0.5, 19.5}, "0.5,19.5,"},
      {{500012.5, 7000087.5}, "500012.5,7000087.5,"},
      {{0.1 + 0.2, -1e-7}, "0.30000000000000004,-1e-07,"},
      {{-1.2345678901234568e-300, 1e21}, "-1.2345678901234568e-300,1e+21,"},
  };
  for (const Case& c : cases) {
    char text[kMaxMapColumnsLength];
    const std::string columns(text, formatMapColumns(text, c.position));
    EXPECT_EQ(columns, c.text);
    // strtod stops at the comma, so the first call reads x; the second starts just after that
    // comma and reads y.
    EXPECT_EQ(std::strtod(columns.c_str(), nullptr), c.position.x) << columns;
    EXPECT_EQ(std::strtod(columns.c_str() + columns.find(',') + 1, nullptr), c.position.y) << columns;
  }
}

// Blocks and a matrix's axes with map columns, through the one row
// formatter: a placement of 25 units per cell, and one that puts every cell
// at the widest position text there is, which the block's room must hold.
TEST(FormatBlock, MapColumnsAreTheCellCentresOnThePlacement) {
  const DenseGrid grid(parsePointsText("h\n0,0,0\n1,0,0\n", "p.csv"));
  AnswerPlan plan;
  plan.sources = plan.targets = {0, 1};
  plan.precision = Precision{17};
  const std::vector<double> costs = {0.0, 1599.9999999999998};
  struct Case {
    std::array<double, 6> transform;
    const char* rows;
  };
  // A centre lies half a cell in from the origin: 500000 + 0.5 * 25 = 500012.5 and 7000100 - 0.5 *
  // 25 = 7000087.5. The next column adds 25, giving 500037.5. In the second placement the cell
  // size is zero, so both cells land on the origin and repeat its long text.
  const Case cases[] = {
      {{500000, 25, 0, 7000100, 0, -25},
       "500012.5,7000087.5,500012.5,7000087.5,0,0\n500012.5,7000087.5,500037.5,7000087.5,1599.9999999999998,1\n"},
      {{-1.2345678901234568e-300, 0, 0, -2.2250738585072014e-308, 0, 0},
       "-1.2345678901234568e-300,-2.2250738585072014e-308,-1.2345678901234568e-300,-2.2250738585072014e-308,0,0\n"
       "-1.2345678901234568e-300,-2.2250738585072014e-308,-1.2345678901234568e-300,-2.2250738585072014e-308,"
       "1599.9999999999998,1\n"},
  };
  for (const Case& c : cases) {
    // The reference is made for the grid's 2 x 1 cells, then its transform is replaced by the
    // case's own.
    plan.mapPlacement = pixelGeoReference(2, 1);
    plan.mapPlacement->transform = c.transform;
    const AnswerText answer(grid, plan);
    BlockEncoder encoder(answer);
    std::vector<char> buffer;
    const std::size_t length = encoder.encode(0, costs, buffer);
    // The returned length bounds the text; the buffer's own size is not taken as the row data.
    EXPECT_EQ(std::string(buffer.data(), length), c.rows);
  }
  // The loop leaves the second placement in the plan, so the first is restored before the axes are
  // checked.
  plan.mapPlacement->transform = cases[0].transform;
  EXPECT_EQ(AnswerText(grid, plan).axesText(),
            "axis,index,x,y\nrow,0,500012.5,7000087.5\nrow,1,500037.5,7000087.5\n"
            "column,0,500012.5,7000087.5\ncolumn,1,500037.5,7000087.5\n");
}

// Here source is an index into the plan's points: 3 is (1,1) and 4 is (-1,0), the one outside the
// rectangle.
struct BlockCase {
  const char* name;
  Precision precision;
  bool cached;  // whether the distance texts are formatted once per offset
  std::size_t source;
  const char* rows;
};

// A fully open 2 x 2 grid and (-1,0) outside it: 25 rows for 4 cells, enough
// for the distance cache, which points outside the rectangle bypass.
TEST(FormatBlock, RowsToEveryOpenPointInOrder) {
  const DenseGrid grid(parsePointsText("h\n0,0,0\n1,0,0\n0,1,0\n1,1,0\n-1,0,45\n", "p.csv"));
  AnswerPlan plan;
  plan.sources = plan.targets = {0, 1, 2, 3, 4};
  // One cost per target, in target order, and the same for all cases. 1599.9999999999998 shows as
  // 1600 at six and nine digits but in full at seventeen and shortest. 2.414213562373095 ends in
  // 0949 at seventeen digits, since the shortest form drops digits not needed to read it back.
  const std::vector<double> costs = {0.0, 1.0, 1599.9999999999998, 2.414213562373095, -1.0};
  const BlockCase cases[] = {
      {"six digits", Precision{6}, true, 3,
       "1,1,0,0,0,1.41421\n1,1,1,0,1,1\n1,1,0,1,1600,1\n1,1,1,1,2.41421,0\n1,1,-1,0,-1,2.23607\n"},
      {"nine digits", Precision{9}, true, 3,
       "1,1,0,0,0,1.41421356\n1,1,1,0,1,1\n1,1,0,1,1600,1\n1,1,1,1,2.41421356,0\n1,1,-1,0,-1,2.23606798\n"},
      {"seventeen digits", Precision{17}, false, 3,
       "1,1,0,0,0,1.4142135623730951\n1,1,1,0,1,1\n1,1,0,1,1599.9999999999998,1\n"
       "1,1,1,1,2.4142135623730949,0\n1,1,-1,0,-1,2.2360679774997898\n"},
      {"shortest", Precision{kShortestDigits}, false, 3,
       "1,1,0,0,0,1.4142135623730951\n1,1,1,0,1,1\n1,1,0,1,1599.9999999999998,1\n"
       "1,1,1,1,2.414213562373095,0\n1,1,-1,0,-1,2.23606797749979\n"},
      {"source outside", Precision{6}, true, 4,
       "-1,0,0,0,0,1\n-1,0,1,0,1,2\n-1,0,0,1,1600,1.41421\n-1,0,1,1,2.41421,2.23607\n-1,0,-1,0,-1,0\n"},
  };
  for (const BlockCase& c : cases) {
    // The choice is checked on its own because the row text must be right with or without the
    // cache, so a wrong choice would not show there.
    EXPECT_EQ(DistanceColumn(grid, c.precision).cached(), c.cached) << c.name;
    plan.precision = c.precision;
    const AnswerText answer(grid, plan);
    BlockEncoder encoder(answer);
    std::vector<char> buffer;
    const std::size_t length = encoder.encode(c.source, costs, buffer);
    EXPECT_EQ(std::string(buffer.data(), length), c.rows) << c.name;
  }
}

// The rectangle spans 31 x 21 = 651 cells, while two points give just 4 rows, so formatting a text
// per offset in advance would cost more than it saves.
TEST(FormatBlock, FewRowsOnALargeRectangleSkipTheCache) {
  const DenseGrid grid(parsePointsText("h\n0,0,0\n30,20,0\n", "p.csv"));
  const DistanceColumn distances(grid, Precision{});
  EXPECT_FALSE(distances.cached());
  char text[32];
  // The uncached path must still give the right text: the square root of 30 * 30 + 20 * 20 = 1300
  // is 36.0555 at six digits.
  EXPECT_EQ(std::string(text, distances.write(text, {0, 0}, {30, 20})), "36.0555");
}

}  // namespace
}  // namespace quorvane
