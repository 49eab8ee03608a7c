// Reading points with readCells: a point as text in cells or map coordinates,
// or a file of points, on a grid known only by its placement and cell values;
// and the one check of an open cell inside the rectangle.
#include "run/read_cells.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/cell.hpp"
#include "support/print_point.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Three columns, two rows at 10 map units a cell, the top-left corner at
// (1000, 2000); cell (1,0) is rock. Cell (x, y) spans map x from 1000 + 10x
// and map y from 1980 + 10y.
class Endpoints : public ::testing::Test {
 protected:
  Endpoints() {
    geo.transform = {1000, 10, 0, 2000, 0, -10};
    geo.width = 3;
    geo.height = 2;
  }

  std::vector<ListedCell> read(const std::string& given, PointForm form) const {
    return readCells(PointsGiven{given, "--from", form, ""}, PointsGrid{geo, cells});
  }

  std::string refusal(const std::string& given, PointForm form) const {
    try {
      read(given, form);
    } catch (const InputError& error) {
      return error.what();
    }
    return "(no InputError)";
  }

  GeoReference geo;
  // Row-major from the bottom row.
  std::vector<std::int32_t> cells = {0, kBlockedCell, 90, 45, 180, 270};
  testing::TempDir dir;
};

TEST_F(Endpoints, ACellGivenAsTextIsReturnedAsItIsForTheCallerToCheck) {
  for (const char* given : {"2,1", "1,0", "-4,17"}) {
    const std::vector<ListedCell> listed = read(given, PointForm::kCells);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].cell, *parseCellText(given));
    EXPECT_EQ(endpointPrefix(listed[0]), "");
  }
  // No grid is needed for it.
  EXPECT_EQ(readCells(PointsGiven{"1,0", "--from", PointForm::kCells, ""}, PointsGrid{geo, {}})[0].cell, (Point{1, 0}));
  EXPECT_TRUE(isCellText("1,0", PointForm::kCells));
  EXPECT_FALSE(isCellText("1,0", PointForm::kMap));
  EXPECT_FALSE(isCellText("1.5,0", PointForm::kCells));
}

TEST_F(Endpoints, AMapPointGivenAsTextIsSnappedToTheCellHoldingIt) {
  EXPECT_EQ(read("1005,1985", PointForm::kMap)[0].cell, (Point{0, 0}));
  EXPECT_EQ(read("1020,1990", PointForm::kMap)[0].cell, (Point{2, 1}));
  EXPECT_EQ(read("+1.0299e3,1999.99", PointForm::kMap)[0].cell, (Point{2, 1}));
  EXPECT_EQ(refusal("1015,1985", PointForm::kMap), "--from: the point (1015, 1985) falls on rock, in cell (1,0)");
  EXPECT_EQ(refusal("1030,1985", PointForm::kMap),
            "--from: the point (1030, 1985) lies outside the grid, which covers X 1000 to 1030, Y 1980 to 2000");
  EXPECT_EQ(refusal("1005.5,1985", PointForm::kCells),
            "--from 1005.5,1985: cell indices are two whole numbers; give map coordinates with --coords map");
}

TEST_F(Endpoints, AFileTellsItsOwnKindWhateverTheForm) {
  const std::string cellList = dir.file("cells.csv");
  testing::writeFile(cellList, "x,y\n2,1\n1,0\n");
  const std::string mapList = dir.file("map.csv");
  testing::writeFile(mapList, "X,Y\n1025,1981\n1000,1999\n");
  for (const PointForm form : {PointForm::kCells, PointForm::kMap}) {
    const std::vector<ListedCell> cellsRead = read(cellList, form);
    ASSERT_EQ(cellsRead.size(), 2u);
    EXPECT_EQ(cellsRead[1].cell, (Point{1, 0}));  // rock, for the caller to refuse
    EXPECT_EQ(endpointPrefix(cellsRead[1]), cellList + ":3: ");
    const std::vector<ListedCell> mapRead = read(mapList, form);
    ASSERT_EQ(mapRead.size(), 2u);
    EXPECT_EQ(mapRead[0].cell, (Point{2, 0}));
    EXPECT_EQ(mapRead[1].cell, (Point{0, 1}));
  }
  const std::string empty = dir.file("empty.csv");
  testing::writeFile(empty, "x,y\n");
  EXPECT_EQ(refusal(empty, PointForm::kCells), "--from \"" + empty + "\" names no points");
  EXPECT_THROW(read(dir.file("absent.csv"), PointForm::kMap), InputError);
}

TEST_F(Endpoints, AListsNameColumnNamesItsPoints) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"x,y,name\n2,1,Face A\n\n0,0,\"Shaft, east\"\n", {"Face A", "Shaft, east"}},
      {"x,y,NAME\n2,1,\n", {""}},                        // a row without a name
      {"x,y,t\n2,1,90\n", {""}},                         // no name column: no names
      {"x,y,name\n2,1\n", {""}},                         // a row too short for it
      {"X,Y,name\n1025,1981,Refuge 1\n", {"Refuge 1"}},  // map points
      {"Name,X,Y\n\"R, 2\",1000,1999\n", {"R, 2"}},      // map points, quoted
      {"X,Y\n1000,1999\n", {""}},
  };
  const std::string list = dir.file("named.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::writeFile(list, c.text);
    const std::vector<ListedCell> listed = read(list, PointForm::kCells);
    ASSERT_EQ(listed.size(), c.names.size());
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].name, c.names[i]);
  }
}

TEST_F(Endpoints, ACommandTakingOnePointRefusesAFileOfMore) {
  const std::string two = dir.file("two.csv");
  testing::writeFile(two, "x,y\n2,1\n0,0\n");
  EXPECT_EQ(soleEndpoint(read("2,1", PointForm::kCells), "2,1", "FROM"), (Point{2, 1}));
  try {
    soleEndpoint(read(two, PointForm::kCells), two, "TO");
    ADD_FAILURE() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), "TO \"" + two + "\" names 2 points; it takes one");
  }
}

TEST_F(Endpoints, AnOpenCellInsideTheRectangleIsCheckedWithOneWording) {
  const std::string list = dir.file("ends.csv");
  struct Case {
    std::string text;
    std::string role;
    std::string says;
  };
  const Case cases[] = {
      {"2,1", "", ""},
      {"1,0", "", "(1,0) is a blocked cell of \"mine.csv\""},
      {"1,0", "target", "(1,0) is a blocked cell of \"mine.csv\""},
      {"3,0", "", "(3,0) lies outside the rectangle (0,0)..(2,1) of \"mine.csv\""},
      {"0,-1", "stop cell", "stop cell (0,-1) lies outside the rectangle (0,0)..(2,1) of \"mine.csv\""},
      {list, "source", list + ":3: source (-4,17) lies outside the rectangle (0,0)..(2,1) of \"mine.csv\""},
  };
  testing::writeFile(list, "x,y\n0,1\n-4,17\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.role);
    std::string says;
    try {
      readCells(PointsGiven{c.text, "--from", PointForm::kCells, "mine.csv", c.role}, PointsGrid{geo, cells});
    } catch (const InputError& error) {
      says = error.what();
    }
    EXPECT_EQ(says, c.says);
  }
  // The same check on a cell already read, as a picture's scene makes it.
  EXPECT_NO_THROW(requireOpenCell(ListedCell{{0, 0}, ""}, cells, 3, "mine.csv"));
  EXPECT_THROW(requireOpenCell(ListedCell{{0, 2}, ""}, cells, 3, "mine.csv"), InputError);
}

}  // namespace
}  // namespace quorvane
