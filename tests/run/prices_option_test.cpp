// --prices and --max-cost: plain decimal numbers, anything else refused with
// one line and status 2 by every command that takes them, as the user sees
// it; and the text of prices read back exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/prices_text.hpp"
#include "support/run_cli.hpp"
#include "support/step_prices.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// Runs the command line with values of two options, `--prices` and `--max-cost`, and checks the
// exit status, the first error line and the output files, then tests the text of prices without
// the command line. The option tests cross a table of commands with a table of values, so a value
// must get the same answer from each command. All commands of a test share one points file and one
// output stem, and the absence of output files is checked after the last refusal. The last test
// sends prices through pricesText and readPrices and expects equal doubles back.
TEST(PricesOption, RefusedWithOneLineAndTheUsageByEveryCommandThatPricesSteps) {
  const testing::TempDir dir;
  const std::string points = dir.file("mine.csv");
  testing::writeFile(points, "x,y,t\n0,0,0\n1,0,0\n");
  const std::string out = dir.file("out");
  // Each entry is complete but for the option under test, which the loop appends. The outputs
  // share a stem and differ in extension, so one check at the end covers them; `route` writes no
  // file here.
  const std::vector<std::vector<std::string>> commands = {
      {points, "-o", out + ".csv"},
      {"route", points, "0,0", "1,0"},
      {"map", points, "-o", out + ".svg", "--from", "0,0"},
      {"surface", points, "--from", "0,0", "-o", out + ".tif"},
  };
  // The expected texts fix the order of the checks: the number of fields, then the form of a
  // field, then its value. So 1e400 is refused for its exponent, not its size, while 400 nines
  // have a good form and fail only because they overflow a double. Likewise 0.000 is well formed
  // but not above 0, and a 1 after 400 decimal zeros is too small for a double.
  const struct {
    std::string given;
    std::string says;
  } cases[] = {
      {"1,2", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1,2"},
      {"1,2,3,4", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1,2,3,4"},
      {"", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got nothing"},
      {"1;2;3", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1;2;3"},
      {"0,2,3", "WITH must be a number above 0 (and within a double's range), got 0"},
      {"1,0.000,3", "ACROSS must be a number above 0 (and within a double's range), got 0.000"},
      {"1,2," + std::string(400, '9'),
       "AGAINST must be a number above 0 (and within a double's range), got " + std::string(400, '9')},
      {"0." + std::string(400, '0') + "1,2,3",
       "WITH must be a number above 0 (and within a double's range), got 0." + std::string(400, '0') + "1"},
      {"1,,3", "ACROSS must be a plain decimal number (such as 2.5), got nothing"},
      {"1,2,-5", "AGAINST must be a plain decimal number (such as 2.5), got -5"},
      {"1,2,inf", "AGAINST must be a plain decimal number (such as 2.5), got inf"},
      {"nan,2,3", "WITH must be a plain decimal number (such as 2.5), got nan"},
      {"1e400,2,3", "WITH must be a plain decimal number (such as 2.5), got 1e400"},
      {"1e0,2,3", "WITH must be a plain decimal number (such as 2.5), got 1e0"},
      {"1,2,16E2", "AGAINST must be a plain decimal number (such as 2.5), got 16E2"},
      {"0x10,2,3", "WITH must be a plain decimal number (such as 2.5), got 0x10"},
      {"1,two,3", "ACROSS must be a plain decimal number (such as 2.5), got two"},
      {"1,2,3x", "AGAINST must be a plain decimal number (such as 2.5), got 3x"},
      {"+1,2,3", "WITH must be a plain decimal number (such as 2.5), got +1"},
      {"1, 2,3", "ACROSS must be a plain decimal number (such as 2.5), got  2"},
      {"1,2 ,3", "ACROSS must be a plain decimal number (such as 2.5), got 2 "},
      {"2.,2,3", "WITH must be a plain decimal number (such as 2.5), got 2."},
      {"1,.5,3", "ACROSS must be a plain decimal number (such as 2.5), got .5"},
      {"1,2.5.1,3", "ACROSS must be a plain decimal number (such as 2.5), got 2.5.1"},
  };
  for (const std::vector<std::string>& command : commands) {
    for (const auto& c : cases) {
      std::vector<std::string> args = command;
      // The option goes onto a fresh copy of the command, so no run carries the value of an
      // earlier case.
      args.insert(args.end(), {"--prices", c.given});
      const testing::CliOutcome run = testing::runQuorvane(args);
      SCOPED_TRACE(args.front() + " --prices \"" + c.given + "\"");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "quorvane: error: --prices: " + c.says);
      // If there were no newline, find would give npos and npos + 1 wraps to 0. The whole text
      // would then be tested, and since it begins with the error line, the check would fail rather
      // than pass by accident.
      EXPECT_TRUE(run.err.substr(run.err.find('\n') + 1).starts_with("Usage: quorvane")) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  // Checked once after all the runs, so a failure tells which kind of file was left behind but not
  // which value caused it.
  for (const char* ending : {".csv", ".svg", ".tif"}) EXPECT_FALSE(std::filesystem::exists(out + ending)) << ending;
}

TEST(MaxCostOption, TakesOnlyPlainDecimalsInEveryCommandThatCutsOff) {
  const testing::TempDir dir;
  const std::string points = dir.file("mine.csv");
  // Flowing east: 0 to each point itself, 1 east, 1599.9999999999998 west.
  testing::writeFile(points, "x,y,t\n0,0,0\n1,0,0\n");
  const std::string out = dir.file("out");
  const std::vector<std::vector<std::string>> commands = {
      {points, "-q", "-o", out + ".csv"},
      {"surface", points, "--from", "0,0", "-o", out + ".tif"},
  };
  const std::string plain = "expected a plain decimal number (such as 50 or 12.5), got ";
  // Well formed as a plain decimal, so it passes the check of form and is refused by the range
  // instead, with a different message.
  const std::string huge(400, '9');
  const struct {
    std::string given;
    std::string says;
  } refused[] = {
      {"nan", plain + "nan"},
      {"NaN", plain + "NaN"},
      {"inf", plain + "inf"},
      {"-inf", plain + "-inf"},
      {"infinity", plain + "infinity"},
      {"0x10", plain + "0x10"},
      {"+5", plain + "+5"},
      {" 5", plain + " 5"},
      {"5 ", plain + "5 "},
      {"-1", plain + "-1"},
      {"1e3", plain + "1e3"},
      {"1E3", plain + "1E3"},
      {"5.", plain + "5."},
      {".5", plain + ".5"},
      {"2.5.1", plain + "2.5.1"},
      {"", plain + "nothing"},
      {"1,5", plain + "1,5"},
      {huge, "expected a cost from 0 to 1e300, got " + huge},
  };
  for (const std::vector<std::string>& command : commands) {
    for (const auto& c : refused) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--max-cost", c.given});
      const testing::CliOutcome run = testing::runQuorvane(args);
      SCOPED_TRACE(args.front() + " --max-cost \"" + c.given + "\"");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "quorvane: error: --max-cost: " + c.says);
      EXPECT_EQ(run.out, "");
    }
  }
  // Must stay ahead of the accepted runs below, which create out.csv.
  for (const char* ending : {".csv", ".tif"}) EXPECT_FALSE(std::filesystem::exists(out + ending)) << ending;

  // A plain decimal is honoured: the pairs up to it and no others.
  const struct {
    const char* given;
    // Rows expected without the header. The two points make four pairs, costing 0, 0, 1 and
    // 1599.9999999999998. The limit is inclusive: 0.5 keeps two pairs, 1 keeps three, 1599.9 still
    // three, and 1600 all four. Leading zeros change nothing, so 007 is 7.
    std::size_t rows;
  } accepted[] = {{"0", 2}, {"0.5", 2}, {"1", 3}, {"007", 3}, {"1599.9", 3}, {"1600", 4}, {"1600.000", 4}};
  for (const auto& c : accepted) {
    const testing::CliOutcome run = testing::runQuorvane({points, "-q", "-o", out + ".csv", "--max-cost", c.given});
    EXPECT_EQ(run.status, 0) << c.given << ": " << run.err;
    // One more line than the rows, for the header. Each run replaces the file of the one before,
    // so the count belongs to this limit alone.
    EXPECT_EQ(testing::lineCount(testing::readFile(out + ".csv")), c.rows + 1) << c.given;
  }
}

TEST(PricesText, ReadsBackTheSamePricesToTheLastBit) {
  // The default prices are written with all the digits their doubles need; a shorter text such as
  // 1600 would read back as a different number.
  EXPECT_EQ(pricesText(StepPrices()), "1,2.8284271247461903,1599.9999999999998");
  EXPECT_EQ(readPrices("1,2.8284271247461903,1599.9999999999998").prices, StepPrices());
  EXPECT_EQ(readPrices("1,2800,1000").prices, StepPrices::fromAxis(1, 2800, 1000));
  // Leading and trailing zeros are accepted and do not alter the value: 01.50 is 1.5 and 0002 is
  // 2.
  EXPECT_EQ(readPrices("01.50,2800.000,0002").prices, StepPrices::fromAxis(1.5, 2800, 2));
  std::vector<StepPrices> all = testing::chosenPrices();
  // Neighbours of round numbers: the next double above 1, a sum that gives 2.3000000000000003, and
  // the last double below 2800. Rounding the text to fewer digits would lose them.
  all.push_back(StepPrices::fromAxis(1.0000000000000002, 0.1 + 2.2, 2799.9999999999995));
  all.push_back(StepPrices::fromAxis(0.028, 5000, 1e-9));
  // The smallest positive double needs 323 zeros after the decimal point, and 1e300 has 301
  // digits. Both must be written out in full, since readPrices takes no exponent.
  all.push_back(StepPrices::fromAxis(0x1p-1074, 1e300, 0.1 * 3));
  for (const StepPrices& prices : all) {
    const PricesReading reading = readPrices(pricesText(prices));
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(reading.prices) << pricesText(prices) << ": " << reading.problem;
    EXPECT_EQ(*reading.prices, prices) << pricesText(prices);
    EXPECT_EQ(reading.problem, "");
  }
}

}  // namespace
}  // namespace quorvane
