// The GeoTIFF writers, checked by reading their files back with GDAL: rows
// the right way up, NoData, the georeference, and failed writes that leave
// nothing behind.
#include "gis/raster_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "gdal_fixture.hpp"
#include "gis/raster_cells.hpp"
#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readBackRaster;
using testing::ReadBackRaster;
using testing::TempDir;

// Stands for a cost that was never reached. The cost writer stores any non-finite value, this one
// or a NaN, as NoData.
constexpr double kInf = std::numeric_limits<double>::infinity();

// North-up grid with cells of 10 by 10: the transform gives the top-left corner and a negative row
// step, so a grid of height 2 runs from 7000000 down to 6999980. Width and height matter too,
// because the writers check the number of values against them.
GeoReference utmGrid(std::int32_t width, std::int32_t height) {
  GeoReference geo;
  geo.transform = {500000, 10, 0, 7000000, 0, -10};
  geo.projectionWkt = testing::wktOfEpsg(32633);
  geo.width = width;
  geo.height = height;
  return geo;
}

// The transform must match exactly, but the projection is compared as a coordinate system, since
// GDAL may word the same one differently in the file. An empty projection has to come back empty,
// not as some default.
void expectGeoReference(const ReadBackRaster& file, const GeoReference& geo) {
  EXPECT_EQ(file.width, geo.width);
  EXPECT_EQ(file.height, geo.height);
  EXPECT_TRUE(file.hasTransform);
  EXPECT_EQ(file.transform, geo.transform);
  if (geo.projectionWkt.empty()) {
    EXPECT_EQ(file.wkt, "");
  } else {
    EXPECT_TRUE(testing::sameCoordinateSystem(file.wkt, geo.projectionWkt)) << file.wkt;
  }
}

TEST(WriteCostRaster, WritesTheBottomRowLastAndUnreachedCellsAsNoData) {
  const TempDir dir;
  const GeoReference geo = utmGrid(3, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values are indexed y * width + x from the bottom row, so index 3 is cell (0,1). Infinity and
  // NaN both appear because they must end up as the same NoData.
  const std::vector<double> bottomUp = {0,         1.25, kInf,  // y = 0
                                        1e6 + 0.5, nan,  7};    // y = 1
  writeCostRaster(dir.file("cost.tif"), geo, bottomUp);

  const ReadBackRaster file = readBackRaster(dir.file("cost.tif"));
  expectGeoReference(file, geo);
  EXPECT_EQ(file.type, GDT_Float64);
  ASSERT_TRUE(file.noData);
  EXPECT_EQ(*file.noData, kCostNoData);
  // The file starts with its top row, so indices 3 to 5 come first and 0 to 2 last; within a row
  // the order of x is unchanged.
  EXPECT_EQ(file.topDown, (std::vector<double>{1e6 + 0.5, kCostNoData, 7, 0, 1.25, kCostNoData}));
}

// Larger than a tile each way, with partial tiles at the right and the top:
// every form reads back as the costs, float32 as each rounded to the nearest
// float, in 256 x 256 tiles and with the compression asked for.
TEST(WriteCostRaster, EveryFormReadsBackTiledWithTheSameValues) {
  const TempDir dir;
  // Two tiles are needed each way: 300 columns leave 44 beyond the first tile and 270 rows leave
  // 14.
  const GeoReference geo = utmGrid(300, 270);
  // The fixed seed repeats the same costs from run to run, so a failing cell can be found again.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> cost(0.0, 1e7);
  std::vector<double> bottomUp(300 * 270);
  // Roughly one cell in nine is unreached, which scatters NoData through all the tiles.
  for (double& value : bottomUp) value = random() % 9 == 0 ? kInf : cost(random);
  // This is halfway between the largest float and 2^128, and the tie rounds to infinity. As a
  // double it is finite and must come back unchanged.
  bottomUp[5] = 3.4028235677973366e38;  // rounds up past the largest float: NoData as float32
  // The names are those GDAL reports for a stored compression; null means that it reports none.
  const std::pair<RasterCompression, const char*> compressions[] = {{RasterCompression::kNone, nullptr},
                                                                    {RasterCompression::kDeflate, "DEFLATE"},
                                                                    {RasterCompression::kZstd, "ZSTD"}};
  for (const CostValueType type : {CostValueType::kFloat64, CostValueType::kFloat32}) {
    for (const auto& [compression, name] : compressions) {
      const bool single = type == CostValueType::kFloat32;
      SCOPED_TRACE(std::string(single ? "float32 " : "float64 ") + (name != nullptr ? name : "none"));
      // All six forms share this path, so each write after the first also has to replace a file of
      // another form.
      const std::string path = dir.file("cost.tif");
      writeCostRaster(path, geo, bottomUp, CostRasterForm{type, compression});
      const ReadBackRaster file = readBackRaster(path);
      expectGeoReference(file, geo);
      EXPECT_EQ(file.type, single ? GDT_Float32 : GDT_Float64);
      ASSERT_TRUE(file.noData);
      EXPECT_EQ(*file.noData, kCostNoData);
      for (std::int32_t row = 0; row < geo.height; ++row) {
        for (std::int32_t x = 0; x < geo.width; ++x) {
          // Turns a file row into a grid row: row 0 reads y = 269, from index 80700 on, and row
          // 269 reads y = 0.
          const double written = bottomUp[static_cast<std::size_t>((geo.height - 1 - row) * geo.width + x)];
          double expected = single ? static_cast<double>(static_cast<float>(written)) : written;
          // The test for finite values comes after the narrowing, so that a cost which overflows
          // only as a float is expected as NoData in that form alone.
          if (!std::isfinite(expected)) expected = kCostNoData;
          ASSERT_EQ(file.topDown[static_cast<std::size_t>(row * geo.width + x)], expected) << x << "," << row;
        }
      }
      GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
      ASSERT_NE(dataset, nullptr);
      int blockWidth = 0;
      int blockHeight = 0;
      GDALGetBlockSize(GDALGetRasterBand(dataset, 1), &blockWidth, &blockHeight);
      EXPECT_EQ(blockWidth, 256);
      EXPECT_EQ(blockHeight, 256);
      // The text belongs to the dataset, so it has to be compared before the dataset is closed.
      const char* stored = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
      EXPECT_EQ(stored == nullptr ? std::string("none") : std::string(stored),
                name == nullptr ? std::string("none") : std::string(name));
      GDALClose(dataset);
    }
  }
}

TEST(WriteByteRaster, KeepsBytesAndDeclaresNoData255) {
  const TempDir dir;
  const GeoReference geo = pixelGeoReference(2, 3);
  // 254 is the highest byte that still counts as data. It sits beside NoData in the top row, y =
  // 2, so the two come back first.
  writeByteRaster(dir.file("dir.tif"), geo, std::vector<std::uint8_t>{0, 1, 2, 3, kByteNoData, 254});
  const ReadBackRaster file = readBackRaster(dir.file("dir.tif"));
  expectGeoReference(file, geo);
  EXPECT_EQ(file.type, GDT_Byte);
  ASSERT_TRUE(file.noData);
  EXPECT_EQ(*file.noData, 255);
  EXPECT_EQ(file.topDown, (std::vector<double>{255, 254, 2, 3, 0, 1}));
}

TEST(WriteAllocationRaster, ReadsBackAsTheSameGridInTheSamePlace) {
  const TempDir dir;
  const GeoReference geo = utmGrid(4, 3);
  // As angles: a grid, with -1 for rock.
  const std::vector<std::int32_t> bottomUp = {-1, 360, 1,          -1,  //
                                              45, -45, 0,          1,   //
                                              90, -1,  2147483647, -2147483647};
  writeAllocationRaster(dir.file("alloc.tif"), geo, bottomUp);
  // The 32-bit integer type keeps 2147483647 exact, which a float32 could not.
  EXPECT_EQ(readBackRaster(dir.file("alloc.tif")).type, GDT_Int32);

  // Reading turns the rows bottom first again, so the grid can be compared with the input index by
  // index, without a flip.
  const CellGrid read = readRasterCells(dir.file("alloc.tif"));
  EXPECT_EQ(read.geo.transform, geo.transform);
  EXPECT_TRUE(testing::sameCoordinateSystem(read.geo.projectionWkt, geo.projectionWkt));
  // The listing leaves rock out and the grid fills it in again as blocked. The cell count shows
  // that the rock corners did not shrink the extent.
  const DenseGrid grid(listedPointsOf(read));
  ASSERT_EQ(grid.cellCount(), bottomUp.size());
  for (std::size_t i = 0; i < bottomUp.size(); ++i) {
    // Only the NoData value changes on the way: -1 becomes blocked, while other negative values
    // such as -45 stay angles.
    EXPECT_EQ(grid.values()[i], bottomUp[i] == kAllocationNoData ? kBlockedCell : bottomUp[i]) << i;
  }
}

// Returns a view, not a copy, so the vector must outlive its use. The bytes carry no element type;
// the cell type passed along with them has to match T.
template <typename T>
std::span<const std::byte> bytesOf(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

TEST(WriteValueRaster, KeepsEachTypeAndWritesNonFiniteFloatsAsNoData) {
  const TempDir dir;
  const GeoReference geo = utmGrid(3, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<float> floats = {0.5F, static_cast<float>(kInf), 2, 3, static_cast<float>(nan), -7.25F};
  writeValueRaster(dir.file("f.tif"), geo, RasterCellType::kFloat32, bytesOf(floats), -9999.0);
  ReadBackRaster file = readBackRaster(dir.file("f.tif"));
  expectGeoReference(file, geo);
  EXPECT_EQ(file.type, GDT_Float32);
  ASSERT_TRUE(file.noData);
  EXPECT_EQ(*file.noData, -9999.0);
  EXPECT_EQ(file.topDown, (std::vector<double>{3, -9999, -7.25, 0.5, -9999, 2}));

  // Integers as they are, with no NoData unless asked for; deflated all the same.
  const std::vector<std::int16_t> shorts = {-32768, 1, 2, 3, 4, 32767};
  writeValueRaster(dir.file("s.tif"), geo, RasterCellType::kInt16, bytesOf(shorts), std::nullopt,
                   RasterCompression::kDeflate);
  file = readBackRaster(dir.file("s.tif"));
  EXPECT_EQ(file.type, GDT_Int16);
  EXPECT_FALSE(file.noData);
  EXPECT_EQ(file.topDown, (std::vector<double>{3, 4, 32767, -32768, 1, 2}));

  // -2^40 does not fit in 32 bits, so a narrower type on the way would show. A double holds it
  // exactly, which lets the read-back values be compared as doubles.
  const std::vector<std::int64_t> longs = {-(std::int64_t{1} << 40), 1, 2, 3, 4, 5};
  writeValueRaster(dir.file("l.tif"), geo, RasterCellType::kInt64, bytesOf(longs), -1.0);
  file = readBackRaster(dir.file("l.tif"));
  EXPECT_EQ(file.type, GDT_Int64);
  EXPECT_EQ(file.topDown, (std::vector<double>{3, 4, 5, -std::ldexp(1.0, 40), 1, 2}));

  EXPECT_THROW(writeValueRaster(dir.file("short.tif"), geo, RasterCellType::kFloat64, bytesOf(floats), std::nullopt),
               std::invalid_argument);  // 24 bytes: three doubles, not six
  // The size is checked before the target is created, so a refused call leaves no empty file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("short.tif")));
}

TEST(RasterWriters, ReplaceAnExistingFile) {
  const TempDir dir;
  const std::string path = dir.file("cost.tif");
  // The old content is no raster and is larger than the new one-cell file, so the writer cannot
  // rely on opening or updating what it replaces.
  testing::writeFile(path, std::string(100000, 'x'));
  writeCostRaster(path, pixelGeoReference(1, 1), std::vector<double>{3.5});
  EXPECT_EQ(readBackRaster(path).topDown, std::vector<double>{3.5});
}

TEST(RasterWriters, RefuseAValueCountThatDoesNotFitTheGrid) {
  const TempDir dir;
  // One value too few here and one too many below: the count must match exactly. A mismatch is the
  // caller's error, hence invalid_argument and not the OutputError of a failed write.
  EXPECT_THROW(writeCostRaster(dir.file("c.tif"), pixelGeoReference(2, 2), std::vector<double>(3)),
               std::invalid_argument);
  EXPECT_THROW(writeByteRaster(dir.file("b.tif"), pixelGeoReference(2, 2), std::vector<std::uint8_t>(5)),
               std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.file("c.tif")));
}

// Lists one level only. The set makes the comparison independent of the order in which the
// directory is read.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Each writer, given a target it cannot use, throws OutputError naming it and
// leaves no file on disk and nothing in memory.
TEST(RasterWriters, AFailedWriteLeavesNothingBehind) {
  using Writer = std::function<void(const std::string&)>;
  // Two cells for the two values each writer gets, so the count check passes and the failure comes
  // from the target.
  const GeoReference geo = pixelGeoReference(2, 1);
  const std::vector<std::pair<const char*, Writer>> writers = {
      {"cost",
       [&](const std::string& p) {
         writeCostRaster(p, geo, std::vector<double>{1, 2});
       }},
      {"byte",
       [&](const std::string& p) {
         writeByteRaster(p, geo, std::vector<std::uint8_t>{1, 2});
       }},
      {"allocation",
       [&](const std::string& p) {
         writeAllocationRaster(p, geo, std::vector<std::int32_t>{1, 2});
       }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    // A fresh directory for each writer, so that a leftover is charged to the writer that made it.
    const TempDir dir;
    // A directory under the target's name cannot be replaced by a file; the other target fails
    // because its parent does not exist.
    std::filesystem::create_directory(dir.file("taken.tif"));
    for (const std::string& target : {dir.file("missing/out.tif"), dir.file("taken.tif")}) {
      try {
        write(target);
        // Records the failure without leaving the test, so the second target and the checks for
        // leftovers still run.
        ADD_FAILURE() << "expected OutputError for " << target;
      } catch (const OutputError& error) {
        EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
      }
    }
    // Comparing the whole listing also catches a partial file under another name, or a parent
    // directory created for the first target.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken.tif"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("taken.tif")));
    EXPECT_TRUE(testing::quorvaneMemoryFiles().empty());
  }
}

TEST(RasterWriters, GdalinfoReadsTheFilesAndSeesTheirNoData) {
  const TempDir dir;
  const GeoReference geo = utmGrid(2, 2);
  writeCostRaster(dir.file("cost.tif"), geo, std::vector<double>{1, kInf, 2, 3});
  writeByteRaster(dir.file("dir.tif"), geo, std::vector<std::uint8_t>{1, 255, 2, 3});
  const std::vector<std::pair<std::string, std::string>> files = {{"cost.tif", "NoData Value=-1"},
                                                                  {"dir.tif", "NoData Value=255"}};
  for (const auto& [name, noData] : files) {
    // With -stats gdalinfo reads the cell values and not just the header, so damaged tiles would
    // show as well.
    const auto run = testing::runGdalTool("gdalinfo", "-stats " + testing::shellQuoted(dir.file(name)));
    // The tool is optional: without it the test is skipped rather than failed.
    if (!run) GTEST_SKIP() << "gdalinfo is not on PATH";
    EXPECT_EQ(run->status, 0) << run->output;
    EXPECT_NE(run->output.find(noData), std::string::npos) << run->output;
    // The zone that EPSG code 32633 from utmGrid stands for, here as a separate program names it.
    EXPECT_NE(run->output.find("UTM zone 33N"), std::string::npos) << run->output;
  }
}

}  // namespace
}  // namespace quorvane
