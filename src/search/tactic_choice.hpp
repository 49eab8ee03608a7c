// TacticChoice: which of two equivalent ways to run a sweep the runs take,
// chosen by timing both on the same sources, now and then.
#pragma once

#include <cstdint>

namespace quorvane {

// Both tactics give the same answer to the bit; only their speed differs,
// and which is faster depends on the grid (how predictable the branches of
// the inner loop are) by up to a factor of two either way, so it is measured
// rather than guessed. The first trials of every kPeriod runs are trials:
// the same source is swept both ways, and each way's time is recorded. The
// rest of the period takes the way that did better in the trials after the
// first. The same source both ways, because the time per node of different
// sources differs by more than the tactics do; not the first trial, because
// the way not taken lately runs it with the branch predictor trained on the
// other and would lose for that alone.
//
// Better means faster in most trials by default, so that a trial slowed by
// another process on the machine does not decide; or less time over all the
// trials, where one way's time differs more from one trial to the next than
// noise does, and the way that wins most often by a little may lose overall.
// By total time, the trials end early once one way has taken more than
// kClearlySlower times the other's time over the trials after the first:
// each trial runs the losing way too, which on a grid that suits the other
// costs several of its runs.
class TacticChoice {
 public:
  static constexpr std::uint32_t kTrials = 4;
  static constexpr std::uint32_t kPeriod = 1024;
  static constexpr double kClearlySlower = 2.0;
  enum class Rule { kMostTrials, kLeastTotal };

  explicit TacticChoice(Rule rule = Rule::kMostTrials, std::uint32_t trials = kTrials) : rule_(rule), trials_(trials) {}

  // Whether the next run is a trial.
  bool trialDue() const { return run_ < trials_; }
  // The tactic (0 or 1) for a run that is not a trial.
  unsigned chosen() const { return chosen_; }

  // After a trial: the seconds the same run took each way.
  void recordTrial(double seconds0, double seconds1) {
    if (run_ == 0) {
      secondFaster_ = 0;
      total0_ = 0.0;
      total1_ = 0.0;
    } else {
      if (seconds1 < seconds0) ++secondFaster_;
      total0_ += seconds0;
      total1_ += seconds1;
      const bool clear = total0_ > kClearlySlower * total1_ || total1_ > kClearlySlower * total0_;
      if (rule_ == Rule::kLeastTotal && clear && run_ < trials_) run_ = trials_ - 1;  // decided now
    }
    advance();
  }
  // After any other run.
  void recordRun() { advance(); }

 private:
  void advance() {
    ++run_;
    if (run_ == trials_) {
      const bool second = rule_ == Rule::kMostTrials ? 2 * secondFaster_ > trials_ - 1 : total1_ < total0_;
      chosen_ = second ? 1 : 0;
    }
    if (run_ == kPeriod) run_ = 0;
  }

  Rule rule_;
  std::uint32_t trials_;
  std::uint32_t run_ = 0;
  std::uint32_t secondFaster_ = 0;  // trials of this period the second way won
  double total0_ = 0.0;             // each way's seconds over this period's trials
  double total1_ = 0.0;
  unsigned chosen_ = 0;
};

}  // namespace quorvane
