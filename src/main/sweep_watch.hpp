// The program's SweepObserver: a wait for input that Ctrl-C and SIGTERM
// end (InterruptibleWait), and the sweep's progress line on standard error
// where sweepProgressStyle shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "main/interrupt.hpp"
#include "main/progress.hpp"
#include "run/sweep_observer.hpp"

namespace quorvane {

class SweepWatch : public SweepObserver {
 public:
  // The progress line on `progress`, never with `quiet`.
  SweepWatch(std::ostream& progress, bool quiet) : progress_(progress), quiet_(quiet) {}

  const std::atomic<bool>* waiting() override;
  void waited() override { wait_.reset(); }
  const SweepProgress* sweeping(std::uint64_t openCells, std::uint64_t cells) override;
  void swept() override { line_.reset(); }

 private:
  std::ostream& progress_;
  bool quiet_;
  std::optional<InterruptibleWait> wait_;
  std::optional<SweepProgressLine> line_;
};

}  // namespace quorvane
