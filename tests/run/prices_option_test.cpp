// --prices: refused with one line and status 2 by every command that prices
// steps, as the user sees it; and the text of prices read back exactly.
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

TEST(PricesOption, RefusedWithOneLineAndTheUsageByEveryCommandThatPricesSteps) {
  const testing::TempDir dir;
  const std::string points = dir.file("mine.csv");
  testing::writeFile(points, "x,y,t\n0,0,0\n1,0,0\n");
  const std::string out = dir.file("out");
  const std::vector<std::vector<std::string>> commands = {
      {points, "-o", out + ".csv"},
      {"route", points, "0,0", "1,0"},
      {"map", points, "-o", out + ".svg", "--from", "0,0"},
      {"surface", points, "--from", "0,0", "-o", out + ".tif"},
  };
  const struct {
    const char* given;
    const char* says;
  } cases[] = {
      {"1,2", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1,2"},
      {"1,2,3,4", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1,2,3,4"},
      {"", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got nothing"},
      {"1,,3", "ACROSS must be a number from 1 to 2800, got nothing"},
      {"0.999,2,3", "WITH must be a number from 1 to 2800, got 0.999"},
      {"1,2800.0001,3", "ACROSS must be a number from 1 to 2800, got 2800.0001"},
      {"1,2,-5", "AGAINST must be a number from 1 to 2800, got -5"},
      {"1,2,inf", "AGAINST must be a number from 1 to 2800, got inf"},
      {"nan,2,3", "WITH must be a number from 1 to 2800, got nan"},
      {"1e400,2,3", "WITH must be a number from 1 to 2800, got 1e400"},
      {"1,two,3", "ACROSS must be a number from 1 to 2800, got two"},
      {"1,2,3x", "AGAINST must be a number from 1 to 2800, got 3x"},
      {"+1,2,3", "WITH must be a number from 1 to 2800, got +1"},
      {"1, 2,3", "ACROSS must be a number from 1 to 2800, got  2"},
      {"1;2;3", "expected WITH,ACROSS,AGAINST, three numbers separated by commas, got 1;2;3"},
  };
  for (const std::vector<std::string>& command : commands) {
    for (const auto& c : cases) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--prices", c.given});
      const testing::CliOutcome run = testing::runQuorvane(args);
      SCOPED_TRACE(args.front() + " --prices \"" + c.given + "\"");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("quorvane: error: --prices: ") + c.says);
      EXPECT_TRUE(run.err.substr(run.err.find('\n') + 1).starts_with("Usage: quorvane")) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  for (const char* ending : {".csv", ".svg", ".tif"}) EXPECT_FALSE(std::filesystem::exists(out + ending)) << ending;
}

TEST(PricesText, ReadsBackTheSamePricesToTheLastBit) {
  EXPECT_EQ(pricesText(StepPrices()), "1,2.8284271247461903,1599.9999999999998");
  EXPECT_EQ(readPrices("1,2.8284271247461903,1599.9999999999998").prices, StepPrices());
  EXPECT_EQ(readPrices("1,2800,1e3").prices, StepPrices::fromAxis(1, 2800, 1000));
  std::vector<StepPrices> all = testing::chosenPrices();
  all.push_back(StepPrices::fromAxis(1.0000000000000002, 0.1 + 2.2, 2799.9999999999995));
  for (const StepPrices& prices : all) {
    const PricesReading reading = readPrices(pricesText(prices));
    ASSERT_TRUE(reading.prices) << pricesText(prices) << ": " << reading.problem;
    EXPECT_EQ(*reading.prices, prices) << pricesText(prices);
    EXPECT_EQ(reading.problem, "");
  }
}

}  // namespace
}  // namespace quorvane
