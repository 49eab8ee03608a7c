// TacticChoice: trials of both tactics at the start of every period, then
// the one whose best trial settled nodes fastest.
#include "search/tactic_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

// One trial run: the seconds it took and the nodes it settled.
struct Trial {
  double seconds;
  std::size_t settled;
};

// Feeds the trials of one period to `choice` (the tactic each takes is the
// choice's own) and returns the tactic chosen for the runs after them.
unsigned chosenAfter(TacticChoice& choice, const std::vector<Trial>& trials) {
  for (const Trial& trial : trials) {
    EXPECT_TRUE(choice.timing());
    choice.record(choice.next(), trial.seconds, trial.settled);
  }
  EXPECT_FALSE(choice.timing());
  return choice.next();
}

TEST(TacticChoice, TakesTheFasterTacticPerSettledNode) {
  static_assert(TacticChoice::kTrials == 3, "the trials below are three of each tactic");
  const struct {
    const char* what;
    std::vector<Trial> trials;  // three of tactic 0, then three of tactic 1
    unsigned expected;
  } cases[] = {
      {"the second is faster", {{4, 10}, {4, 10}, {4, 10}, {2, 10}, {2, 10}, {2, 10}}, 1},
      {"the first is faster", {{1, 10}, {1, 10}, {1, 10}, {2, 10}, {2, 10}, {2, 10}}, 0},
      {"per node, not per run", {{1, 10}, {1, 10}, {1, 10}, {3, 100}, {3, 100}, {3, 100}}, 1},
      {"one slowed trial does not decide", {{1, 10}, {1, 10}, {1, 10}, {50, 10}, {0.5, 10}, {50, 10}}, 1},
      {"runs that settled nothing are not counted", {{1, 10}, {1, 10}, {1, 10}, {0, 0}, {0, 0}, {2, 10}}, 0},
      {"nothing settled at all: the first", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0},
  };
  for (const auto& c : cases) {
    TacticChoice choice;
    EXPECT_EQ(chosenAfter(choice, c.trials), c.expected) << c.what;
  }
}

TEST(TacticChoice, TriesBothAgainEveryPeriod) {
  TacticChoice choice;
  EXPECT_EQ(choice.next(), 0u);  // before any trial
  EXPECT_EQ(chosenAfter(choice, {{4, 10}, {4, 10}, {4, 10}, {2, 10}, {2, 10}, {2, 10}}), 1u);
  for (std::uint32_t run = 2 * TacticChoice::kTrials; run < TacticChoice::kPeriod; ++run) {
    ASSERT_EQ(choice.next(), 1u) << run;
    choice.record(1, 1e9, 10);  // outside the trials a time changes nothing
  }
  // The grid or the machine changed: the next period's trials turn it back.
  EXPECT_EQ(chosenAfter(choice, {{1, 10}, {1, 10}, {1, 10}, {2, 10}, {2, 10}, {2, 10}}), 0u);
}

}  // namespace
}  // namespace quorvane
