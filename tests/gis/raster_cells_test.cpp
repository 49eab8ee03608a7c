// Flow-angle rasters read as grid cells: the same grid as the equivalent
// points file, rock from NoData and from the value 1, truncated angles, the
// georeference, the content hash, and files that are not rasters.
#include "gis/raster_cells.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gdal_fixture.hpp"
#include "gis/raster_values.hpp"
#include "grid/dense_grid.hpp"
#include "grid/flow_angles.hpp"
#include "grid/grid.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::TestRaster;
using testing::writeFile;

// The raster's open cells listed as a points file's rows, as the commands list them.
PointsFile listedRaster(const std::string& path, const std::atomic<bool>* stop = nullptr) {
  return listedPointsOf(readRasterCells(path, stop));
}
using testing::writeTestRaster;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Four columns, three rows, as the raster shows them (top row first). `N`
// stands for the raster's NoData value; the right column is rock throughout.
std::vector<double> mineTopDown(double N) {
  return {
      90, N,   1, N,  // y = 2
      45, -45, 0, 1,  // y = 1
      N,  360, 1, N,  // y = 0
  };
}

// The same mine as a points file listing its open cells from the bottom left,
// row by row, and one rock cell to reach the full width.
constexpr const char* kMinePoints =
    "x,y,t\n"
    "1,0,360\n"
    "0,1,45\n"
    "1,1,-45\n"
    "2,1,0\n"
    "0,2,90\n"
    "3,2,1\n";

void expectSameGrid(const DenseGrid& raster, const DenseGrid& points) {
  EXPECT_EQ(raster.maxX(), points.maxX());
  EXPECT_EQ(raster.maxY(), points.maxY());
  EXPECT_TRUE(
      std::equal(raster.values().begin(), raster.values().end(), points.values().begin(), points.values().end()));
  EXPECT_EQ(raster.openPoints(), points.openPoints());
  EXPECT_EQ(raster.openAngles(), points.openAngles());
}

struct BandCase {
  const char* name;
  GDALDataType type;
  std::optional<double> noData;  // nullopt: NaN marks the missing cells
};

void PrintTo(const BandCase& band, std::ostream* out) { *out << band.name; }

class EveryBandType : public ::testing::TestWithParam<BandCase> {};

TEST_P(EveryBandType, GivesTheGridOfTheEquivalentPointsFile) {
  const TempDir dir;
  const BandCase& band = GetParam();
  writeTestRaster(dir.file("mine.tif"),
                  TestRaster{4, 3, band.type, mineTopDown(band.noData.value_or(kNaN)), band.noData, std::nullopt, ""});
  writeFile(dir.file("mine.csv"), kMinePoints);

  const PointsFile raster = listedRaster(dir.file("mine.tif"));
  expectSameGrid(DenseGrid(raster), DenseGrid(readPointsFile(dir.file("mine.csv"))));
  expectSameGrid(DenseGrid(readRasterCells(dir.file("mine.tif"))), DenseGrid(readPointsFile(dir.file("mine.csv"))));
  // Only open cells are listed, in the points file's order.
  const std::vector<Point> open = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
  ASSERT_EQ(raster.rows.size(), open.size());
  for (std::size_t i = 0; i < open.size(); ++i) EXPECT_EQ(raster.rows[i].position, open[i]);
}

INSTANTIATE_TEST_SUITE_P(BandTypes, EveryBandType,
                         ::testing::Values(BandCase{"Int16", GDT_Int16, -32768.0},
                                           BandCase{"Int32", GDT_Int32, -9999.0},
                                           BandCase{"Float32", GDT_Float32, -3.4028234663852886e38},
                                           BandCase{"Float64", GDT_Float64, -1e300},
                                           BandCase{"Float64WithNaNs", GDT_Float64, std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ReadRasterCells, AFloat32NoDataIsMatchedAtFloatPrecision) {
  const TempDir dir;
  // 0.1 has no exact float: the stored cell and the declared value agree only
  // as floats. A virtual raster keeps the declared value as written.
  writeTestRaster(dir.file("cells.tif"), TestRaster{2, 1, GDT_Float32, {0.1, 30}, std::nullopt, std::nullopt, ""});
  writeFile(dir.file("f.vrt"), R"(<VRTDataset rasterXSize="2" rasterYSize="1">
  <VRTRasterBand dataType="Float32" band="1">
    <NoDataValue>0.1</NoDataValue>
    <SimpleSource>
      <SourceFilename relativeToVRT="1">cells.tif</SourceFilename>
      <SourceBand>1</SourceBand>
    </SimpleSource>
  </VRTRasterBand>
</VRTDataset>
)");
  const PointsFile raster = listedRaster(dir.file("f.vrt"));
  ASSERT_EQ(raster.rows.size(), 1u);
  EXPECT_EQ(raster.rows[0], (PointRow{Point{1, 0}, 30}));
}

TEST(ReadRasterCells, FractionalAnglesAreTruncatedTowardZero) {
  struct Case {
    double cell;
    std::int32_t angle;  // kBlockedCell: rock, not listed
  };
  const std::vector<Case> cases = {
      {45.7, 45},
      {-45.7, -45},
      {0.9, 0},
      {-0.9, 0},
      {1.5, kBlockedCell},
      {359.99, 359},
      {2.0, 2},
      {2147483647.9, 2147483647},
      {-2147483648.9, -2147483648},
  };
  std::vector<double> row;
  for (const Case& c : cases) row.push_back(c.cell);
  const TempDir dir;
  const auto width = static_cast<std::int32_t>(cases.size());
  writeTestRaster(dir.file("angles.tif"), TestRaster{width, 1, GDT_Float64, row, std::nullopt, std::nullopt, ""});

  const DenseGrid grid(readRasterCells(dir.file("angles.tif")));
  for (std::int32_t x = 0; x < width; ++x) {
    SCOPED_TRACE(cases[static_cast<std::size_t>(x)].cell);
    EXPECT_EQ(grid.values()[grid.indexOf(Point{x, 0})], cases[static_cast<std::size_t>(x)].angle);
  }
}

TEST(ReadRasterCells, AnAngleOutsideTheIntegerRangeNamesTheCell) {
  for (const double bad : {2147483648.0, -2147483649.0, 1e300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    const TempDir dir;
    const std::string path = dir.file("bad.tif");
    // The bad value in raster row 0, column 2: tool cell (2,1).
    writeTestRaster(path, TestRaster{3, 2, GDT_Float64, {0, 0, bad, 0, 0, 0}, std::nullopt, std::nullopt, ""});
    try {
      readRasterCells(path);
      ADD_FAILURE() << "expected InputError";
    } catch (const InputError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find("(2,1)"), std::string::npos) << message;
    }
  }
}

// A raster of many strips is read a band of rows at a time: every band lands
// on its tool rows, and of two bad cells in different bands the one named is
// the first in tool order (bottom row first), as a points file's would be.
TEST(ReadRasterCells, ReadsEveryBandOfRowsIntoItsToolRows) {
  const TempDir dir;
  const std::string path = dir.file("tall.tif");
  TestRaster tall{41, 300, GDT_Float64, {}, -9999.0, std::nullopt, ""};
  std::vector<std::int32_t> expected(41 * 300);
  for (std::int32_t row = 0; row < tall.height; ++row) {
    for (std::int32_t x = 0; x < tall.width; ++x) {
      const std::int32_t angle = (row * 7 + x * 13) % 400 - 100;
      const bool rock = (row + x) % 5 == 0;
      tall.topDown.push_back(rock ? -9999.0 : angle + (angle < 0 ? -0.25 : 0.25));  // truncated toward zero
      expected[static_cast<std::size_t>((tall.height - 1 - row) * tall.width + x)] = rock ? kBlockedCell : angle;
    }
  }
  writeTestRaster(path, tall);
  const CellGrid cells = readRasterCells(path);
  EXPECT_EQ(cells.width, 41);
  EXPECT_EQ(cells.height, 300);
  EXPECT_EQ(cells.values, expected);
  const PointsFile points = listedPointsOf(cells);
  EXPECT_EQ(points.contentHash, cells.contentHash);
  const DenseGrid grid(points);
  EXPECT_EQ(std::vector<std::int32_t>(grid.values().begin(), grid.values().end()), expected);

  // Raster rows 10 and 290 (tool rows 289 and 9): tool row 9 comes first.
  tall.topDown[10 * 41 + 3] = 1e300;
  tall.topDown[290 * 41 + 5] = 1e300;
  writeTestRaster(path, tall);
  try {
    readRasterCells(path);
    ADD_FAILURE() << "expected InputError";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find("(5,9)"), std::string::npos) << error.what();
  }
}

// Under any convention but plain every cell is the folded flow of its value
// as read in full (fractions, values beyond 32 bits, NoData as rock), the
// hash readRasterValues', whatever the convention.
TEST(ReadRasterCells, UnderAConventionKeepsEachCellsFoldedFlowAndTheRealValuesHash) {
  const TempDir dir;
  const std::string path = dir.file("bearings.tif");
  TestRaster bearings{7, 30, GDT_Float64, {}, -9999.0, std::nullopt, ""};
  for (std::int32_t k = 0; k < bearings.width * bearings.height; ++k) {
    bearings.topDown.push_back(k % 11 == 0 ? -9999.0 : k % 13 == 0 ? 1e12 : k * 7.25 - 300);
  }
  writeTestRaster(path, bearings);
  const RasterValues values = readRasterValues(path);
  for (const AngleConvention angles : {AngleConvention::kAzimuth, AngleConvention::kMath, AngleConvention::kD8}) {
    const CellGrid cells = readRasterCells(path, nullptr, angles);
    EXPECT_EQ(cells.width, 7);
    EXPECT_EQ(cells.height, 30);
    EXPECT_EQ(cells.angles, angles);
    EXPECT_EQ(cells.contentHash, values.contentHash);
    std::vector<std::int32_t> expected;
    for (const double value : values.values) expected.push_back(foldedFlowOf(value, angles));
    EXPECT_EQ(cells.values, expected);
  }
  // Plain angles are whole degrees, which 1e12 is not.
  EXPECT_THROW(readRasterCells(path), InputError);
  const std::atomic<bool> stop{true};
  EXPECT_THROW(readRasterCells(path, &stop, AngleConvention::kAzimuth), Interrupted);
}

TEST(ReadRasterCells, TheExtentIsTheWholeRasterEvenWhereItIsRock) {
  const TempDir dir;
  const double N = -9999;
  writeTestRaster(dir.file("edge.tif"),
                  TestRaster{4, 3, GDT_Int32, {N, N, N, N, N, 80, N, N, 1, 1, 1, 1}, N, std::nullopt, ""});
  const PointsFile raster = listedRaster(dir.file("edge.tif"));
  EXPECT_EQ(raster.maxX, 3);
  EXPECT_EQ(raster.maxY, 2);
  ASSERT_EQ(raster.rows.size(), 1u);
  EXPECT_EQ(raster.rows[0], (PointRow{Point{1, 1}, 80}));
}

TEST(ReadRasterCells, KeepsTheGeoreference) {
  const TempDir dir;
  const std::array<double, 6> transform = {500000, 10, 0, 7000000, 0, -10};
  const std::string utm = testing::wktOfEpsg(32633);
  writeTestRaster(dir.file("geo.tif"), TestRaster{3, 2, GDT_Int16, {0, 0, 0, 0, 0, 0}, std::nullopt, transform, utm});
  const GeoReference geo = readRasterCells(dir.file("geo.tif")).geo;
  EXPECT_EQ(geo.transform, transform);
  EXPECT_TRUE(testing::sameCoordinateSystem(geo.projectionWkt, utm)) << geo.projectionWkt;
  EXPECT_EQ(geo.width, 3);
  EXPECT_EQ(geo.height, 2);
}

TEST(ReadRasterCells, ARasterWithoutGeoreferenceGetsThePixelOne) {
  const TempDir dir;
  writeTestRaster(dir.file("plain.tif"),
                  TestRaster{3, 2, GDT_Int16, {0, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt, ""});
  const GeoReference geo = readRasterCells(dir.file("plain.tif")).geo;
  EXPECT_EQ(geo.transform, pixelGeoReference(3, 2).transform);
  EXPECT_TRUE(geo.projectionWkt.empty());
}

TEST(ReadRasterCells, TheContentHashFollowsCellsSizeAndPlacement) {
  const TempDir dir;
  const std::string utm = testing::wktOfEpsg(32633);
  const TestRaster base{3,  2, GDT_Float64, {10, 20, 30, 40, 50, 60}, -1.0, std::array<double, 6>{0, 5, 0, 10, 0, -5},
                        utm};
  const auto hashOf = [&](const TestRaster& raster, const std::string& name) {
    writeTestRaster(dir.file(name), raster);
    return readRasterCells(dir.file(name)).contentHash;
  };
  const std::uint64_t original = hashOf(base, "a.tif");
  EXPECT_EQ(hashOf(base, "copy.tif"), original);

  TestRaster cell = base;
  cell.topDown[4] = 51;
  TestRaster rock = base;
  rock.topDown[0] = -1;
  TestRaster shape = base;
  shape.width = 2;
  shape.height = 3;
  TestRaster moved = base;
  moved.transform = std::array<double, 6>{5, 5, 0, 10, 0, -5};
  TestRaster projection = base;
  projection.wkt = testing::wktOfEpsg(32634);
  EXPECT_NE(hashOf(cell, "cell.tif"), original);
  EXPECT_NE(hashOf(rock, "rock.tif"), original);
  EXPECT_NE(hashOf(shape, "shape.tif"), original);
  EXPECT_NE(hashOf(moved, "moved.tif"), original);
  EXPECT_NE(hashOf(projection, "projection.tif"), original);
}

TEST(ReadRasterCells, RefusesARasterLargerThanTheToolHolds) {
  const TempDir dir;
  const std::string path = dir.file("huge.tif");
  // One column more than a square of kMaxGridCells; sparse, so the file stays tiny.
  const auto side = static_cast<std::int32_t>(std::sqrt(static_cast<double>(kMaxGridCells)));
  testing::registerGdal();
  const char* const options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
  GDALClose(
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side + 1, side, 1, GDT_Byte, const_cast<char**>(options)));
  try {
    readRasterCells(path);
    FAIL() << "expected InputError";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(std::to_string(kMaxGridCells)), std::string::npos) << error.what();
  }
}

TEST(ReadRasterCells, EndsWithInterruptedOnceStopIsSet) {
  const TempDir dir;
  writeTestRaster(dir.file("mine.tif"), TestRaster{4, 3, GDT_Int16, mineTopDown(-32768), -32768.0, std::nullopt, ""});
  std::atomic<bool> stop{false};
  EXPECT_EQ(listedRaster(dir.file("mine.tif"), &stop).rows, listedRaster(dir.file("mine.tif")).rows);
  stop = true;
  EXPECT_THROW(readRasterCells(dir.file("mine.tif"), &stop), Interrupted);

  // Set part way through a raster of 2^28 cells, sparse so that the file is
  // tiny but the reading takes seconds: it ends at once, not at the last row.
  const std::string path = dir.file("rock.tif");
  const auto side = static_cast<std::int32_t>(std::sqrt(static_cast<double>(kMaxGridCells)));
  testing::registerGdal();
  const char* const options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
  GDALDatasetH rock =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, 1, GDT_Byte, const_cast<char**>(options));
  GDALSetRasterNoDataValue(GDALGetRasterBand(rock, 1), 0);
  GDALClose(rock);
  stop = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  try {
    readRasterCells(path, &stop);
    ADD_FAILURE() << "expected Interrupted";
  } catch (const Interrupted& interrupted) {
    EXPECT_STREQ(interrupted.what(), "interrupted while reading the raster; nothing was computed or written");
  }
  stopper.join();
}

TEST(ReadRasterCells, NamesAFileThatIsNotARaster) {
  const TempDir dir;
  writeFile(dir.file("notes.tif"), "not a picture at all\n");
  writeFile(dir.file("mine.csv"), kMinePoints);
  for (const std::string& path : {dir.file("notes.tif"), dir.file("mine.csv"), dir.file("absent.tif")}) {
    SCOPED_TRACE(path);
    try {
      readRasterCells(path);
      ADD_FAILURE() << "expected InputError";
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

TEST(LooksLikeRaster, OnlyForRastersNeverForPointsFiles) {
  const TempDir dir;
  writeTestRaster(dir.file("mine.tif"), TestRaster{2, 2, GDT_Int16, {0, 0, 0, 0}, std::nullopt, std::nullopt, ""});
  writeFile(dir.file("mine.csv"), kMinePoints);
  writeFile(dir.file("mine.txt"), kMinePoints);
  writeFile(dir.file("mine"), kMinePoints);
  writeFile(dir.file("garbage.tif"), "GIF89a but not really");
  testing::writePointLayer(dir.file("points.geojson"), "GeoJSON", {{1, 2}});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"mine.tif", true},     {"mine.csv", false},       {"mine.txt", false},   {"mine", false},
      {"garbage.tif", false}, {"points.geojson", false}, {"absent.tif", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(looksLikeRaster(dir.file(name)), expected) << name;
}

}  // namespace
}  // namespace quorvane
