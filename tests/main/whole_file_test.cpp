// Whole results files: the same bytes whatever the engine and the thread count.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "main/run_job.hpp"
#include "support/random_points.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Runs a whole job in this process and returns the bytes of its results file. The check for a
// stopped run is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns
// a value.
std::string runToFile(const testing::TempDir& dir, const std::string& points, Engine engine, unsigned threads,
                      const std::string& name) {
  JobSettings settings;
  settings.pointsPath = points;
  settings.outputPath = dir.file(name);
  settings.engine = engine;
  settings.threads = threads;
  std::ostringstream console;
  EXPECT_FALSE(runJob(settings, console, console).stopped);
  return testing::readFile(settings.outputPath);
}

// For each of 12 seeds, the reference engine on one thread sets the expected bytes, and the fast
// engine has to match them on one thread and on four.
TEST(WholeFiles, AreIdenticalWhateverTheEngineAndThreads) {
  testing::TempDir dir;
  for (std::uint32_t seed = 1000; seed < 1012; ++seed) {
    testing::RandomPointsOptions options = testing::variedOptions(seed);
    options.width += 6;
    options.height += 5;
    const std::string points = dir.file("points.csv");
    testing::writeFile(points, testing::randomPointsText(seed, options));
    const std::string reference = runToFile(dir, points, Engine::kReference, 1, "reference.csv");
    // Without this, files holding next to nothing would match and prove little.
    ASSERT_GT(reference.size(), 100u);
    EXPECT_EQ(runToFile(dir, points, Engine::kFast, 1, "fast1.csv"), reference) << "seed " << seed;
    EXPECT_EQ(runToFile(dir, points, Engine::kFast, 4, "fast4.csv"), reference) << "seed " << seed;
  }
}

}  // namespace
}  // namespace quorvane
