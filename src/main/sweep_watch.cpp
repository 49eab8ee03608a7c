// SweepWatch: the signals' flag while a run waits for its input, and the
// progress line while it sweeps.
#include "main/sweep_watch.hpp"

#include "main/terminal.hpp"

namespace quorvane {

const std::atomic<bool>* SweepWatch::waiting() {
  wait_.emplace();
  return &wait_->stop();
}

const SweepProgress* SweepWatch::sweeping(std::uint64_t openCells, std::uint64_t cells) {
  line_.emplace(openCells, progress_, sweepProgressStyle(quiet_, standardErrorIsTerminal(), cells));
  return line_->report();
}

}  // namespace quorvane
