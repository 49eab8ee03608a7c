// TacticChoice: which of two equivalent ways to run a sweep the next run
// takes, chosen by how fast each has lately been on this grid and machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quorvane {

// Both tactics give the same answer to the bit; only their speed differs,
// and which is faster depends on the grid (how predictable the branches of
// the inner loop are) by up to a factor of two either way, so it is measured
// rather than guessed. Every kPeriod runs, the first kTrials runs take one
// tactic and the next kTrials the other; the rest of the period takes the one
// with the lower time per settled node in its best trial (the best, so that
// a trial slowed by another process on the machine does not decide).
class TacticChoice {
 public:
  static constexpr std::uint32_t kTrials = 3;
  static constexpr std::uint32_t kPeriod = 256;

  // The tactic (0 or 1) for the next run.
  unsigned next() const {
    if (run_ < 2 * kTrials) return run_ < kTrials ? 0 : 1;
    return best_[1] < best_[0] ? 1 : 0;
  }
  // Whether the next run is a trial, whose time record() needs.
  bool timing() const { return run_ < 2 * kTrials; }

  // After each run: its tactic, its time and how many nodes it settled.
  void record(unsigned tactic, double seconds, std::size_t settled) {
    if (timing() && settled > 0) {
      if (run_ == 0) best_ = {kNone, kNone};
      const double perNode = seconds / static_cast<double>(settled);
      if (perNode < best_[tactic]) best_[tactic] = perNode;
    }
    run_ = (run_ + 1) % kPeriod;
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  std::uint32_t run_ = 0;
  std::array<double, 2> best_{0.0, kNone};  // before any trial: tactic 0
};

}  // namespace quorvane
