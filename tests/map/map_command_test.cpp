// `quorvane map` from the command line: what it writes, its usage errors
// (status 2) and its input and output errors (status 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "main/cli.hpp"
#include "map_fixture.hpp"
#include "support/file_size_limit.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using testing::runQuorvane;
using Outcome = testing::CliOutcome;

class MapCommand : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(points, testing::kFixture); }

  TempDir dir;
  std::string points = dir.file("mine.csv");
};

TEST_F(MapCommand, WritesAPngOrAnSvgByTheNamesEnding) {
  const std::string png = dir.file("mine.png");
  const std::string svg = dir.file("MINE.SVG");
  EXPECT_EQ(runQuorvane({"map", points, "-o", png, "--from", "0,0", "--to", "5,3"}).status, 0);
  EXPECT_EQ(runQuorvane({"map", points, "--output", svg}).status, 0);
  EXPECT_TRUE(readFile(png).starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_TRUE(readFile(svg).starts_with("<?xml"));
  EXPECT_FALSE(std::filesystem::exists(png + ".partial"));
}

TEST_F(MapCommand, SourcesMayBeNegativeListedPoints) {
  const std::string png = dir.file("out.png");
  const Outcome run = runQuorvane({"map", points, "-o", png, "--from", "-1,0", "--to", "4,2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(MapCommand, UsageErrorsExitWithTwoAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string png = dir.file("out.png");
  const Case cases[] = {
      {{"map", points, "-o", png, "--to", "5,3"}, "--to requires --from"},
      {{"map", points, "-o", dir.file("out.jpg")}, "out.jpg"},
      {{"map", points, "-o", dir.file("png")}, "png"},
      {{"map", points}, "--output"},
      {{"map", points, "-o", png, "--from", "0;0"}, "0;0"},
      {{"map", "-o", png}, "POINTS"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQuorvane(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvane map POINTS"), std::string::npos) << "usage shown";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the points file";
}

TEST_F(MapCommand, InputAndOutputErrorsExitWithOneInOneLine) {
  writeFile(dir.file("bad.csv"), "x,y,t\n1,2,3\nnot,a,row\n");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string png = dir.file("out.png");
  const Case cases[] = {
      {{"map", dir.file("missing.csv"), "-o", png}, "missing.csv"},
      {{"map", dir.file("bad.csv"), "-o", png}, "not,a,row"},
      {{"map", points, "-o", png, "--from", "2,2"}, "(2,2) is a blocked cell of"},
      {{"map", points, "-o", png, "--from", "0,0", "--to", "7,7"}, "(7,7) is not a point of"},
      {{"map", points, "-o", dir.file("no/such/dir/out.png")}, "no/such/dir/out.png"},
  };
  for (const Case& c : cases) {
    const Outcome run = runQuorvane(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("quorvane: error: ")) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(MapCommand, AFailedWriteLeavesTheEarlierPictureAsItWas) {
  // A file-size limit below the picture's size makes the write fail.
  const std::string png = dir.file("kept.png");
  writeFile(png, "earlier picture");
  Outcome run{};
  {
    const testing::ScopedFileSizeLimit limit(64);
    run = runQuorvane({"map", points, "-o", png});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("kept.png"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(readFile(png), "earlier picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file was left";
}

TEST_F(MapCommand, AFifoOrADirectoryIsNeverReplacedByAPicture) {
  std::filesystem::create_directory(dir.file("folder.png"));
  ASSERT_EQ(mkfifo(dir.file("fifo.svg").c_str(), 0600), 0);
  for (const std::string& target : {dir.file("fifo.svg"), dir.file("folder.png")}) {
    const Outcome run = runQuorvane({"map", points, "-o", target});
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.png")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.svg")));
}

}  // namespace
}  // namespace quorvane
