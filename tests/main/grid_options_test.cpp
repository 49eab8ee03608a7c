// --angles, --friction, --no-corner-cutting and -q as the user types them, on
// every command: what each says, what it refuses, and the note on plain
// angles that look like they meant another convention.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Opened in binary so that line ends are compared as written. A file that cannot be opened reads
// as an empty string, which then fails the caller's search.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A corridor of compass bearings: 90 is east, so going east is with the flow.
constexpr const char* kBearings = "x,y,t\n0,0,90\n1,0,90\n2,0,90.5\n3,0,359\n";

TEST(GridOptions, TheAllPairsRunReadsBearingsAndSaysNothingOfThem) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("b.csv"), kBearings);
  // Along the corridor 90.5 still counts as with the flow for an eastward step, though it is no
  // multiple of 45. The 359 at (3,0) does not affect the cost checked below, as that route ends
  // there.
  const auto run = testing::runQuorvane({dir.file("b.csv"), "--angles", "azimuth", "-q", "-o", dir.file("r.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  // Eastward with the flow: one unit a step.
  EXPECT_NE(readAll(dir.file("r.csv")).find("\n0,0,3,0,3,"), std::string::npos) << readAll(dir.file("r.csv"));
}

TEST(GridOptions, PlainAnglesThatLookLikeAnotherConventionAreNamedOnceOnEveryCommand) {
  const testing::TempDir dir;
  // The three cells the note counts hold 270, 359 and 200. (3,0) is listed twice, and it is its
  // second value, 200, that brings the count to three. 90 is an ordinary plain angle, and the 1 at
  // (0,1) is not counted although it is no multiple of 45.
  testing::writeFile(dir.file("b.csv"), "x,y,t\n0,0,90\n1,0,270\n2,0,359\n3,0,45\n3,0,200\n0,1,1\n");
  const std::string note =
      "quorvane: note: 3 cells hold flows outside -135..180 or not a multiple of 45, which the plain convention "
      "compares by plain difference; for compass bearings, angles in any range or d8 codes, name them with "
      "--angles azimuth|math|d8\n";
  const std::vector<std::vector<std::string>> commands = {
      {dir.file("b.csv"), "-o", dir.file("r.csv")},
      {"route", dir.file("b.csv"), "0,0", "1,0"},
  };
  for (const auto& command : commands) {
    const auto run = testing::runQuorvane(command);
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the whole of standard error, so a note given twice, or anything beside it, fails
    // too.
    EXPECT_EQ(run.err, note) << command[0];
    std::vector<std::string> named = command;
    // The same file with its convention named: the values are then taken as meant, and there is
    // nothing to note.
    named.insert(named.end(), {"--angles", "math"});
    EXPECT_EQ(testing::runQuorvane(named).err, "") << command[0];
    // A note, not an error: -q leaves it out.
    std::vector<std::string> quiet = command;
    quiet.push_back("-q");
    EXPECT_EQ(testing::runQuorvane(quiet).err, "") << command[0];
  }
  // -135 and 180 are the two ends of the plain range and belong to it, so neither they nor the 1
  // bring up the note.
  testing::writeFile(dir.file("exact.csv"), "x,y,t\n0,0,90\n1,0,-135\n2,0,180\n0,1,1\n");
  EXPECT_EQ(testing::runQuorvane({"route", dir.file("exact.csv"), "0,0", "1,0"}).err, "");
}

TEST(GridOptions, GrassAndTaudemCodesRouteAsTheyPointAndD8NamesThem) {
  const testing::TempDir dir;
  // One corridor eastward: GRASS writes east as 8 (or -8 at the region's
  // edge), TauDEM as 1; 3 and 5 are no d8 codes.
  testing::writeFile(dir.file("grass.csv"), "x,y,t\n0,0,8\n1,0,8\n2,0,-8\n");
  testing::writeFile(dir.file("taudem.csv"), "x,y,t\n0,0,1\n1,0,1\n2,0,1\n");
  // Only 3 and 5 are unknown to d8, hence the two cells of the note. They block row 0 between its
  // ends, but row 1 stays open, so (2,1) can still be reached from (0,0).
  testing::writeFile(dir.file("mixed.csv"), "x,y,t\n0,0,1\n1,0,3\n2,0,5\n0,1,1\n1,1,1\n2,1,1\n");
  for (const auto& [file, angles] : {std::pair{"grass.csv", "grass"}, std::pair{"taudem.csv", "taudem"}}) {
    const auto run = testing::runQuorvane({"route", dir.file(file), "0,0", "2,0", "--angles", angles});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << angles;
    // Two steps for a cost of 2 show that each code was read as pointing east; the corridor is one
    // cell wide, so no other way could give that cost.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Least cost from (0,0) to (2,0): 2") << angles;
  }
  const std::string note =
      "quorvane: note: 2 cells hold values that d8 does not know (its codes are 1, 2, 4 .. 128), read as rock; for "
      "GRASS r.watershed or TauDEM direction codes, name them with --angles grass|taudem\n";
  const std::vector<std::vector<std::string>> commands = {
      {dir.file("mixed.csv"), "-o", dir.file("r.csv"), "--angles", "d8"},
      {"route", dir.file("mixed.csv"), "0,0", "2,1", "--angles", "d8"},
  };
  for (const auto& command : commands) {
    const auto run = testing::runQuorvane(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, note) << command[0];
    std::vector<std::string> quiet = command;
    quiet.push_back("-q");
    EXPECT_EQ(testing::runQuorvane(quiet).err, "") << command[0];
  }
  // TauDEM numbers its directions 1 to 8, so 3 and 5 are real codes here and the note must not
  // appear.
  EXPECT_EQ(testing::runQuorvane({"route", dir.file("mixed.csv"), "0,0", "2,1", "--angles", "taudem"}).err, "");
  // GRASS's 0, a depression, has no direction: refused on its line.
  testing::writeFile(dir.file("sink.csv"), "x,y,t\n0,0,8\n1,0,0\n2,0,4\n");
  const auto refused = testing::runQuorvane({"route", dir.file("sink.csv"), "0,0", "2,0", "--angles", "grass"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.err, "quorvane: error: " + dir.file("sink.csv") +
                             ":3: 0 is a cell with no flow direction (a depression) under --angles grass, and no "
                             "step from it can be priced; make it NoData (rock) or give it a direction in \"1,0,0\"\n");
}

TEST(GridOptions, EveryCommandTakesTheGridOptionsAndQuiet) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("b.csv"), kBearings);
  testing::writeFile(dir.file("f.csv"), "x,y,f\n0,0,1\n1,0,2\n2,0,1\n3,0,1\n");
  // Prices of 1,1,1 make the direction of flow irrelevant, so the cost checked below comes from
  // the friction alone. Each step takes the mean of its two cells: (1 + 2) / 2 for the first.
  const std::vector<std::string> grid = {"--angles", "azimuth", "--friction", dir.file("f.csv"), "--no-corner-cutting",
                                         "--prices", "1,1,1",   "-q"};
  auto route = std::vector<std::string>{"route", dir.file("b.csv"), "0,0", "3,0"};
  route.insert(route.end(), grid.begin(), grid.end());
  const auto routed = testing::runQuorvane(route);
  ASSERT_EQ(routed.status, 0) << routed.err;
  // Frictions 1, 2, 1, 1: steps of 1.5, 1.5 and 1.
  EXPECT_EQ(routed.out.substr(0, routed.out.find('\n')), "Least cost from (0,0) to (3,0): 4");
  // Each command is copied, not referenced, because the shared grid options are appended to it.
  for (std::vector<std::string> command : std::vector<std::vector<std::string>>{
           {"surface", dir.file("b.csv"), "--from", "0,0", "-o", dir.file("s.tif")},
           {"map", dir.file("b.csv"), "-o", dir.file("m.svg"), "--from", "0,0"},
       }) {
    command.insert(command.end(), grid.begin(), grid.end());
    const auto run = testing::runQuorvane(command);
    // Without GDAL or Cairo the command says what is missing; it never
    // refuses the options themselves.
    EXPECT_EQ(run.err.find("--"), std::string::npos) << command[0] << ": " << run.err;
    // On success -q must leave standard output empty. Where a library is lacking the command
    // fails, and its output is not checked.
    if (run.status == 0) {
      EXPECT_EQ(run.out, "") << command[0];
    }
  }
  // An unknown convention is an error in the command line and ends with status 2, whereas a bad
  // value inside the points file ends with 1.
  const auto refused = testing::runQuorvane({"route", dir.file("b.csv"), "0,0", "3,0", "--angles", "compass"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--angles"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace quorvane
