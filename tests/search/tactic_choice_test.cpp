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

// By total time, over six trials of which the first is a warm-up: the way
// that wins most trials by a little loses to one far ahead in the others.
TEST(TacticChoice, ByTotalTimeTakesTheWayWithLessTimeOverTheTrials) {
  static_assert(TacticChoice::kClearlySlower == 2.0, "no case below is twice as slow either way");
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> trials;
    unsigned expected;
  } cases[] = {
      {"the second a little faster in most, far slower in one",
       {{1, 1}, {60, 59}, {70, 69}, {60, 95}, {61, 60}, {60, 59}},
       0},
      {"the second far faster in most", {{9, 1}, {60, 40}, {70, 75}, {60, 35}, {61, 40}, {60, 45}}, 1},
      {"the warm-up does not count", {{1, 900}, {60, 40}, {60, 40}, {60, 40}, {60, 40}, {60, 40}}, 1},
      {"ties keep the first", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0},
  };
  for (const auto& c : cases) {
    TacticChoice choice(TacticChoice::Rule::kLeastTotal, 6);
    EXPECT_EQ(chosenAfter(choice, c.trials), c.expected) << c.what;
  }
  // The next period starts from nothing.
  TacticChoice choice(TacticChoice::Rule::kLeastTotal, 2);
  EXPECT_EQ(chosenAfter(choice, {{1, 1}, {9, 1}}), 1u);
  for (std::uint32_t run = 2; run < TacticChoice::kPeriod; ++run) choice.recordRun();
  EXPECT_EQ(chosenAfter(choice, {{1, 1}, {1, 9}}), 0u);
}

// By total time, a way more than twice as slow over the trials after the
// warm-up ends them at once; less than that, they all run.
TEST(TacticChoice, ByTotalTimeEndsTheTrialsOnceOneWayIsClearlySlower) {
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> trials;
    unsigned expected;
  } cases[] = {
      {"the second three times as slow in the first trial", {{1, 1}, {10, 30}}, 0},
      {"the first three times as slow in the first trial", {{1, 1}, {30, 10}}, 1},
      {"a warm-up far apart decides nothing", {{1, 90}, {10, 15}, {10, 15}, {10, 15}, {10, 15}, {10, 15}}, 0},
      {"clear only over two trials", {{1, 1}, {10, 19}, {10, 23}}, 0},
      {"never twice as slow", {{1, 1}, {10, 19}, {10, 19}, {19, 10}, {10, 19}, {10, 19}}, 0},
  };
  for (const auto& c : cases) {
    TacticChoice choice(TacticChoice::Rule::kLeastTotal, 6);
    EXPECT_EQ(chosenAfter(choice, c.trials), c.expected) << c.what;
  }
  // Most trials decide as before: no early end.
  TacticChoice choice;
  EXPECT_EQ(chosenAfter(choice, {{1, 1}, {10, 30}, {10, 30}, {10, 30}}), 0u);
}

}  // namespace
}  // namespace quorvane
