// Runs refused before any work because they cannot reasonably finish: every
// pair of a large points file without --all, and an answer larger than the
// free space where it goes. Each refusal is one line and leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/dialogue.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::runQuorvane;
using testing::writeFile;

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// `count` open points in a row, flowing east.
std::string rowOfPoints(int count) {
  std::string text = "x,y,t\n";
  for (int x = 0; x < count; ++x) text += std::to_string(x) + ",0,0\n";
  return text;
}

TEST(RefusedUpFront, EveryPairOfALargePointsFileNeedsAll) {
  testing::TempDir dir;
  const std::string sources = dir.file("sources.csv");
  writeFile(sources, "x,y\n0,0\n");
  struct Case {
    int points;
    std::vector<std::string> more;
    int status;
  };
  const Case cases[] = {
      {20000, {}, 0},  // the most without --all
      {20001, {}, 2},
      {20001, {"--all"}, 0},
      {20001, {"--sources", sources}, 0},  // a narrower question needs no --all
      {20001, {"--targets", sources}, 0},
  };
  const std::string points = dir.file("points.csv");
  const std::string output = dir.file("out.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.more.empty() ? "" : " with " + c.more[0]));
    writeFile(points, rowOfPoints(c.points));
    std::vector<std::string> args = {points, "-q", "-o", output};
    // One source's block alone keeps a whole run short.
    if (c.more.empty() || c.more[0] == "--all") {
      args.insert(args.end(), {"--shard", std::to_string(c.points) + "/" + std::to_string(c.points)});
    }
    args.insert(args.end(), c.more.begin(), c.more.end());
    const std::set<std::string> before = namesIn(dir.path());
    const auto run = runQuorvane(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_TRUE(std::filesystem::exists(output));
    } else {
      EXPECT_EQ(run.err, "quorvane: error: points file \"" + points +
                             "\" has 20001 open points, more than 20000 for every pair of them; give --sources or "
                             "--targets, or --all to run them all\n");
      EXPECT_EQ(namesIn(dir.path()), before);
    }
    std::filesystem::remove(output);
    std::filesystem::remove(output + ".manifest");
  }
}

// The dialogue has always run every pair of the file it is given.
TEST(RefusedUpFront, TheDialogueRunsEveryPairOfALargePointsFile) {
  testing::TempDir dir;
  writeFile(dir.file("points.csv"), rowOfPoints(20001));
  testing::ScopedWorkingDirectory cwd(dir.path());
  JobSettings settings;
  settings.shard = Shard{20001, 20001};  // the last source's block alone
  std::istringstream in("points.csv\n\n\n");
  std::ostringstream out;
  EXPECT_EQ(runDialogue(in, out, settings), 0) << out.str();
  EXPECT_EQ(testing::lineCount(readFile(dir.file("results.csv"))), 20001u + 1);
}

}  // namespace
}  // namespace quorvane
