// TacticChoice: which of two equivalent ways to run a sweep the runs take,
// chosen by timing both on the same starts, now and then.
#pragma once

#include <cstdint>

namespace quorvane {

// Both tactics give the same answer to the bit; only their speed differs,
// and which is faster depends on the grid (how predictable the branches of
// the inner loop are) by up to a factor of two either way, so it is measured
// rather than guessed. The first kTrials runs of every kPeriod are trials:
// the same start is swept both ways, and each way's time is recorded. The
// rest of the period takes the way that was faster in most trials after the
// first. The same start both ways, because the time per node of different
// starts differs by more than the tactics do; not the first trial, because
// the way not taken lately runs it with the branch predictor trained on the
// other and would lose for that alone; most trials, so that a trial slowed
// by another process on the machine does not decide.
class TacticChoice {
 public:
  static constexpr std::uint32_t kTrials = 4;
  static constexpr std::uint32_t kPeriod = 1024;

  // Whether the next run is a trial.
  bool trialDue() const { return run_ < kTrials; }
  // The tactic (0 or 1) for a run that is not a trial.
  unsigned chosen() const { return chosen_; }

  // After a trial: the seconds the same run took each way.
  void recordTrial(double seconds0, double seconds1) {
    if (run_ == 0) secondFaster_ = 0;
    if (run_ > 0 && seconds1 < seconds0) ++secondFaster_;
    advance();
  }
  // After any other run.
  void recordRun() { advance(); }

 private:
  void advance() {
    ++run_;
    if (run_ == kTrials) chosen_ = 2 * secondFaster_ > kTrials - 1 ? 1 : 0;
    if (run_ == kPeriod) run_ = 0;
  }

  std::uint32_t run_ = 0;
  std::uint32_t secondFaster_ = 0;  // trials of this period the second way won
  unsigned chosen_ = 0;
};

}  // namespace quorvane
