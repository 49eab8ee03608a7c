// What a front end sees of a surface or route run while it goes: the waits
// for its input, which a signal may end, and the progress of its one sweep.
// The program shows the progress as its progress line; a run watched by
// nobody takes the silent default. Re-exports SweepProgress for the front end.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/sweep_progress.hpp"

namespace quorvane {

class SweepObserver {
 public:
  virtual ~SweepObserver() = default;
  // Before the input (the grid, a file of points: a FIFO waiting for its
  // writer, say) is read: the flag that asks the reading to stop, valid
  // until waited(); nullptr when nothing stops it.
  virtual const std::atomic<bool>* waiting() { return nullptr; }
  virtual void waited() {}
  // Before the sweep over `openCells` of the `cells` of a grid: what the
  // sweep reports its settled cells to (nullptr for nothing), valid until
  // swept().
  virtual const SweepProgress* sweeping(std::uint64_t openCells, std::uint64_t cells) {
    (void)openCells;
    (void)cells;
    return nullptr;
  }
  virtual void swept() {}
};

// One wait of a run for its input, told to `observer` while alive.
class ObservedWait {
 public:
  explicit ObservedWait(SweepObserver& observer) : observer_(observer), stop_(observer.waiting()) {}
  ~ObservedWait() { observer_.waited(); }
  ObservedWait(const ObservedWait&) = delete;
  ObservedWait& operator=(const ObservedWait&) = delete;

  const std::atomic<bool>* stop() const { return stop_; }
  // Whether a stop was asked for, a signal just after the reading's last
  // look at the flag included.
  bool stopped() const { return stop_ != nullptr && stop_->load(); }

 private:
  SweepObserver& observer_;
  const std::atomic<bool>* stop_;
};

// One sweep of a run, told to `observer` while alive.
class ObservedSweep {
 public:
  ObservedSweep(SweepObserver& observer, std::uint64_t openCells, std::uint64_t cells)
      : observer_(observer), progress_(observer.sweeping(openCells, cells)) {}
  ~ObservedSweep() { observer_.swept(); }
  ObservedSweep(const ObservedSweep&) = delete;
  ObservedSweep& operator=(const ObservedSweep&) = delete;

  const SweepProgress* progress() const { return progress_; }

 private:
  SweepObserver& observer_;
  const SweepProgress* progress_;
};

}  // namespace quorvane
