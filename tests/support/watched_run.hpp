// WatchedRun: a SweepObserver for the tests of the surface and route jobs,
// counting the waits and sweeps it is told of, with a stop flag to set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "run/sweep_observer.hpp"

namespace quorvane::testing {

class WatchedRun : public SweepObserver {
 public:
  const std::atomic<bool>* waiting() override {
    ++waits;
    return &stop;
  }
  void waited() override { ++waitsEnded; }
  const SweepProgress* sweeping(std::uint64_t open, std::uint64_t all) override {
    ++sweeps;
    openCells = open;
    cells = all;
    return &progress;
  }
  void swept() override { ++sweepsEnded; }

  std::atomic<bool> stop{false};
  int waits = 0;
  int waitsEnded = 0;
  int sweeps = 0;
  int sweepsEnded = 0;
  std::uint64_t openCells = 0;
  std::uint64_t cells = 0;
  std::size_t settled = 0;
  SweepProgress progress = [this](std::size_t settledCells) { settled = settledCells; };
};

}  // namespace quorvane::testing
