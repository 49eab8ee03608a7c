// The whole dialogue through its streams: the worked example, and every failure the user can cause.
#include "main/dialogue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Compared byte for byte, so a change of wording in the dialogue has to be made here too. The last
// line is the prompt and the reply together: typed text is not echoed into the output stream, so
// "Received" follows the prompt on the same line. It also begins the console expected of the
// failures, even when the input ends before a path is given.
const std::string kBanner =
    "Welcome to Quorvane v0.2.1.\n"
    "Developed by the Quorvane engineering team, Institute of Mine Ventilation and Drainage.\n"
    "This program takes a csv of points in the mine.\n"
    "CSV must be headered with x, y, and t where t is angle of fluid flow.\n"
    "Points MUST be positive whole numbers and appropriately transformed/scaled.\n"
    "For assistance, write to the Quorvane support desk at support@quorvane.example.\n"
    "This program will take several hours. Start it at the end of your workday.\n"
    "Enter the path to the points file: Received\n";

// What one dialogue leaves behind: the status it returned and all it wrote, prompt, progress and
// errors alike, since they share one stream.
struct Outcome {
  int status;
  std::string console;
};

class DialogueTest : public ::testing::Test {
 protected:
  // The dialogue runs with the temporary directory as its working directory, because both the
  // typed relative path and the fixed name results.csv are resolved against it. Input that stops
  // after the path line is enough: the wait for Enter then meets the end of input and the call
  // still returns.
  Outcome run(const std::string& input) {
    testing::ScopedWorkingDirectory cwd(dir_.path());
    std::istringstream in(input);
    std::ostringstream out;
    const int status = runDialogue(in, out);
    return Outcome{status, out.str()};
  }
  std::string results() const { return testing::readFile(dir_.file("results.csv")); }

  // GoogleTest builds a new fixture for each test, so files written by one test or parameter are
  // not seen by the next.
  testing::TempDir dir_;
};

TEST_F(DialogueTest, WorkedExampleEndToEnd) {
  testing::writeFile(dir_.file("points.csv"), "x,y,t\n0,0,45\n1,0,90\n0,1,0\n1,1,180\n");
  const Outcome r = run("points.csv\n\n\n");
  EXPECT_EQ(r.status, 0);
  // Four open cells give four progress texts, 0 to 75 in steps of 25. No 100% is written, and no
  // line end comes before "Saving results", so the two run together.
  EXPECT_EQ(r.console, kBanner +
                           "\rCalculating Distances - Percent Complete 0%"
                           "\rCalculating Distances - Percent Complete 25%"
                           "\rCalculating Distances - Percent Complete 50%"
                           "\rCalculating Distances - Percent Complete 75%"
                           "Saving results. Do not close this window.\n"
                           "\nResults written to results.csv\n"
                           "Press Enter to exit...");
  // Cost depends on direction, distance does not. From (1,0), whose flow is 90, to (0,0) the
  // cheapest way goes through (1,1): 1 + 1.41421 = 2.41421, while the distance stays 1. Back from
  // (0,0) the direct step costs 1.
  EXPECT_EQ(results(),
            "x1,y1,x2,y2,cost,distance\n"
            "0,0,0,0,0,0\n0,0,1,0,1,1\n0,0,0,1,1,1\n0,0,1,1,1.41421,1.41421\n"
            "1,0,0,0,2.41421,1\n1,0,1,0,0,0\n1,0,0,1,1.41421,1.41421\n1,0,1,1,1,1\n"
            "0,1,0,0,2.41421,1\n0,1,1,0,1.41421,1.41421\n0,1,0,1,0,0\n0,1,1,1,1,1\n"
            "1,1,0,0,1.41421,1.41421\n1,1,1,0,2.41421,1\n1,1,0,1,1,1\n1,1,1,1,0,0\n");
}

TEST_F(DialogueTest, NoOpenCellGivesHeaderOnly) {
  // Both cells hold 1, which is read as closed, so there is no source to search from: no progress
  // text, a header alone, and still status 0.
  testing::writeFile(dir_.file("points.csv"), "x,y,t\n0,0,1\n2,2,1\n");
  const Outcome r = run("points.csv\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBanner +
                           "Saving results. Do not close this window.\n"
                           "\nResults written to results.csv\n"
                           "Press Enter to exit...");
  EXPECT_EQ(results(), "x1,y1,x2,y2,cost,distance\n");
}

// Each failure: one line naming the problem, the exit wait as usual, status
// 1, and the previous results left exactly as they were.
struct Failure {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* pointsText;  // written to points.csv unless null
  const char* input;
  const char* message;
};

class DialogueFailure : public DialogueTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(DialogueFailure, ReportsAndKeepsThePreviousResults) {
  const Failure& f = GetParam();
  if (f.pointsText != nullptr) testing::writeFile(dir_.file("points.csv"), f.pointsText);
  // Written before the run, so that a dialogue which emptied or replaced the file before finding
  // the error would be caught by the last check.
  testing::writeFile(dir_.file("results.csv"), "previous\n");
  const Outcome r = run(f.input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "quorvane: error: " + f.message + "\nPress Enter to exit...");
  EXPECT_EQ(results(), "previous\n");
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, DialogueFailure,
    ::testing::Values(Failure{"MissingFile", nullptr, "absent.csv\n",
                              "cannot open points file \"absent.csv\": No such file or directory"},
                      Failure{"EmptyPath", nullptr, "\n", "no points file was given"},
                      Failure{"EndOfInput", nullptr, "", "no points file was given (end of input at the prompt)"},
                      Failure{"MalformedRow", "x,y,t\n0,0,45\n1,x,0\n", "points.csv\n",
                              "points.csv:3: y is not a whole number in \"1,x,0\""},
                      Failure{
                          "HugeRectangle", "x,y,t\n1000000,1000,0\n", "points.csv\n",
                          "points.csv: the largest x is 1000000 and the largest y is 1000, a grid of 1001001001 cells, "
                          "more than the 268435456 this tool can hold; check those coordinates"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A stream without line ends fed to the prompt is read only to the longest
// line a path could be, then refused.
TEST_F(DialogueTest, AnEndlessLineAtThePromptIsRefused) {
  // 4097 is the first length over the limit and 1 << 20 lies far beyond it; neither input has a
  // line end.
  for (const std::size_t length : {std::size_t{4097}, std::size_t{1} << 20}) {
    const Outcome r = run(std::string(length, 'a'));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner +
                             "quorvane: error: the line typed at the prompt is longer than 4096 bytes; no path is "
                             "that long\nPress Enter to exit...");
  }
  // A long name within the limit must still open. 200 characters also stay below the 255 that
  // common file systems allow for one name.
  testing::writeFile(dir_.file(std::string(200, 'p')), "x,y,t\n0,0,45\n");
  EXPECT_EQ(run(std::string(200, 'p') + "\n").status, 0);
}

TEST_F(DialogueTest, UnwritableResultsAreNotAnnouncedAsWritten) {
  testing::writeFile(dir_.file("points.csv"), "x,y,t\n0,0,0\n");
  // A directory under that name makes creating a file there fail whatever the user's permissions
  // are.
  std::filesystem::create_directories(dir_.file("results.csv.partial"));  // blocks the partial file
  const Outcome r = run("points.csv\n");
  EXPECT_EQ(r.status, 1);
  // The results file is created before any search, so this fails at once.
  EXPECT_EQ(r.console.find(kBanner + "quorvane: error: cannot create results file \"results.csv\""), 0u) << r.console;
  EXPECT_EQ(r.console.find("Results written to"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("results.csv")));
}

}  // namespace
}  // namespace quorvane
