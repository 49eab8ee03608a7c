// Runs of the all-pairs command on a small drift network that must be
// refused: each with one error line naming the option, and no results file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_grids.hpp"

namespace quorvane::testing {

// Each of `refused` (options added to a run of the network to r.csv) fails
// with one error line that names `option`, and writes nothing.
inline void expectRunsRefused(const std::vector<std::vector<std::string>>& refused, const std::string& option) {
  TempDir dir;
  const std::string points = dir.file("points.csv");
  writeFile(points, driftNetworkText(1));
  for (const std::vector<std::string>& options : refused) {
    std::vector<std::string> args = {points, "-q", "-o", dir.file("r.csv")};
    args.insert(args.end(), options.begin(), options.end());
    const CliOutcome outcome = runQuorvane(args);
    EXPECT_NE(outcome.status, 0) << options[1];
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    EXPECT_NE(outcome.err.find(option), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.csv")));
  }
}

}  // namespace quorvane::testing
