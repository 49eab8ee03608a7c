// runSurfaceJob on the small mine: the rasters it writes, what the observer
// is told (the grid's and each option's wait, the one sweep), and a stop
// asked for while the grid is read, which writes nothing.
#include "run/surface_job.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gdal_fixture.hpp"
#include "mine_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/watched_run.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::WatchedRun;

class SurfaceJobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeTestRaster(raster, testing::smallMine());
    job.input = raster;
    job.from = {"0,0"};
    job.costPath = dir.file("cost.tif");
  }

  TempDir dir;
  std::string raster = dir.file("mine.tif");
  SurfaceJob job;
};

TEST_F(SurfaceJobRun, WritesTheCostRasterAndTellsOfTheWaitsAndTheSweep) {
  WatchedRun watch;
  const SurfaceOutcome outcome = runSurfaceJob(*gisSupport(), job, watch);
  EXPECT_EQ(outcome.starts, 1u);
  EXPECT_EQ(outcome.stopCells, 0u);
  EXPECT_EQ(outcome.rasters, 1u);
  // The grid, --from and --stop-at are each read in a wait of their own.
  EXPECT_EQ(watch.waits, 3);
  EXPECT_EQ(watch.waitsEnded, 3);
  EXPECT_EQ(watch.sweeps, 1);
  EXPECT_EQ(watch.sweepsEnded, 1);
  EXPECT_EQ(watch.cells, 20u);
  EXPECT_EQ(watch.openCells, 16u);  // less three of rock and the blocked one
  const testing::ReadBackRaster cost = testing::readBackRaster(job.costPath);
  EXPECT_EQ(cost.width, 5);
  EXPECT_EQ(cost.height, 4);
  // The source (0,0) is the bottom row's first cell.
  EXPECT_EQ(cost.topDown[15], 0.0);
}

TEST_F(SurfaceJobRun, WritesEveryRasterAskedFor) {
  job.backlinkPath = dir.file("backlink.tif");
  job.allocationPath = dir.file("allocation.tif");
  job.stopAt = {"4,0"};
  WatchedRun watch;
  const SurfaceOutcome outcome = runSurfaceJob(*gisSupport(), job, watch);
  EXPECT_EQ(outcome.stopCells, 1u);
  EXPECT_EQ(outcome.rasters, 3u);
  EXPECT_TRUE(std::filesystem::exists(job.backlinkPath));
  EXPECT_TRUE(std::filesystem::exists(job.allocationPath));
}

TEST_F(SurfaceJobRun, AStopWhileTheGridIsReadWritesNothing) {
  WatchedRun watch;
  watch.stop = true;
  EXPECT_THROW(runSurfaceJob(*gisSupport(), job, watch), Interrupted);
  EXPECT_EQ(watch.waits, 1);
  EXPECT_EQ(watch.waitsEnded, 1);
  EXPECT_EQ(watch.sweeps, 0);
  EXPECT_FALSE(std::filesystem::exists(job.costPath));
}

}  // namespace
}  // namespace quorvane
