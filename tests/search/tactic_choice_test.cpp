// TacticChoice: trials of both tactics on the same runs at the start of
// every period, then the tactic that won most of them after the first.
#include "search/tactic_choice.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quorvane {
namespace {

// The seconds of each trial, first way then second, fed to `choice`; returns
// the tactic chosen for the rest of the period.
unsigned chosenAfter(TacticChoice& choice, const std::vector<std::pair<double, double>>& trials) {
  for (const auto& [first, second] : trials) {
    EXPECT_TRUE(choice.trialDue());
    choice.recordTrial(first, second);
  }
  EXPECT_FALSE(choice.trialDue());
  return choice.chosen();
}

TEST(TacticChoice, TakesTheTacticFasterInMostTrials) {
  static_assert(TacticChoice::kTrials == 4, "the cases below hold a warm-up and three trials");
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> trials;
    unsigned expected;
  } cases[] = {
      {"the second always faster", {{4, 2}, {4, 2}, {4, 2}, {4, 2}}, 1},
      {"the first always faster", {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, 0},
      {"the warm-up does not count", {{1, 9}, {4, 2}, {4, 2}, {4, 2}}, 1},
      {"one trial slowed by another process", {{4, 2}, {4, 2}, {4, 90}, {4, 2}}, 1},
      {"the second faster in one trial only", {{1, 2}, {1, 2}, {9, 2}, {1, 2}}, 0},
      {"ties keep the first", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0},
  };
  for (const auto& c : cases) {
    TacticChoice choice;
    EXPECT_EQ(chosenAfter(choice, c.trials), c.expected) << c.what;
  }
}

TEST(TacticChoice, TriesBothAgainEveryPeriod) {
  TacticChoice choice;
  EXPECT_EQ(choice.chosen(), 0u);  // before any trial
  EXPECT_EQ(chosenAfter(choice, {{4, 2}, {4, 2}, {4, 2}, {4, 2}}), 1u);
  for (std::uint32_t run = TacticChoice::kTrials; run < TacticChoice::kPeriod; ++run) {
    ASSERT_FALSE(choice.trialDue()) << run;
    ASSERT_EQ(choice.chosen(), 1u) << run;
    choice.recordRun();
  }
  // The next period's trials decide afresh, with nothing carried over.
  EXPECT_EQ(chosenAfter(choice, {{1, 2}, {1, 2}, {1, 2}, {4, 2}}), 0u);
}

}  // namespace
}  // namespace quorvane
