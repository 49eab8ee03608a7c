// `quorvane map` from a raster: the bundled example's GeoTIFF twin draws the
// same picture as its points file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::TempDir;

// The picture's title names the input file, so both copies get the same name
// in directories of their own; GDAL tells the raster by its content. PNG
// only: Cairo numbers the parts of an SVG per process, so two SVGs drawn in
// one process differ in those numbers (the end-to-end test compares SVGs
// drawn by separate runs).
TEST(RasterMap, TheExamplesTwinDrawsTheSamePicture) {
  const TempDir dir;
  const std::filesystem::path examples(QUORVANE_EXAMPLES_DIR);
  std::filesystem::create_directories(dir.path() / "points");
  std::filesystem::create_directories(dir.path() / "raster");
  const std::string points = dir.file("points/mine_drifts");
  const std::string raster = dir.file("raster/mine_drifts");
  std::filesystem::copy_file(examples / "mine_drifts.csv", points);
  std::filesystem::copy_file(examples / "mine_drifts.tif", raster);
  for (const char* picture : {"map.png"}) {
    for (const std::vector<std::string>& route : {std::vector<std::string>{}, {"--from", "0,9", "--to", "29,19"}}) {
      SCOPED_TRACE(std::string(picture) + (route.empty() ? "" : " with a route"));
      std::vector<std::string> fromPoints = {"map", points, "-o", dir.file(std::string("points-") + picture)};
      std::vector<std::string> fromRaster = {"map", raster, "-o", dir.file(std::string("raster-") + picture)};
      fromPoints.insert(fromPoints.end(), route.begin(), route.end());
      fromRaster.insert(fromRaster.end(), route.begin(), route.end());
      const auto drawnFromPoints = runQuorvane(fromPoints);
      const auto drawnFromRaster = runQuorvane(fromRaster);
      ASSERT_EQ(drawnFromPoints.status, 0) << drawnFromPoints.err;
      ASSERT_EQ(drawnFromRaster.status, 0) << drawnFromRaster.err;
      const std::string expected = readFile(dir.file(std::string("points-") + picture));
      EXPECT_GT(expected.size(), 1000u);
      EXPECT_TRUE(readFile(dir.file(std::string("raster-") + picture)) == expected);
    }
  }
}

}  // namespace
}  // namespace quorvane
