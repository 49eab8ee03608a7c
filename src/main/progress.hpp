// Progress of the all-pairs run and of one long sweep: which percentages to
// show (a pure rule) and how to show them (a printer that knows where its
// output goes).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "run/matrix_observer.hpp"
#include "run/sweep_observer.hpp"

namespace quorvane {

// The percentage shown before pair number `pairsDone` (counting from 0) of
// `totalPairs`, rounded to one decimal: a value only when it is whole.
//   progressPercent(0, 4) == 0, progressPercent(1, 4) == 25,
//   progressPercent(1, 9) == nullopt (11.1)
std::optional<double> progressPercent(std::uint64_t pairsDone, std::uint64_t totalPairs);

// The same percentage before the whole-number test: never decreasing as
// `pairsDone` grows.
double progressValue(std::uint64_t pairsDone, std::uint64_t totalPairs);

// How fast a run goes, for the status line of a batch run.
struct ProgressRate {
  double pairsPerSecond = 0.0;
  double secondsLeft = 0.0;
};

// " (1.25 M pairs/s, about 3 min left)": the rate with three significant
// digits and a unit prefix, the time left rounded to seconds, minutes or hours;
// `things` names what is counted.
std::string rateText(const ProgressRate& rate, const char* things = "pairs");

// What a progress line says: the words before the percentage, and what its
// rate counts.
struct ProgressWords {
  const char* lead = "Calculating Distances - Percent Complete ";
  const char* things = "pairs";
};
// The words of a sweep's line: the share of the open cells settled.
inline constexpr ProgressWords kSweepWords{"Sweeping cells - Percent Complete ", "cells"};

// Writes the progress line. On a terminal the line returns to its start and
// overwrites itself; elsewhere (a log file, a scheduler) each value is a
// plain line of its own.
class ProgressPrinter {
 public:
  enum class Style { kOverwrite, kLines, kSilent };
  ProgressPrinter(std::ostream& out, Style style, ProgressWords words = {}) : out_(out), style_(style), words_(words) {}
  void show(double percent, const std::optional<ProgressRate>& rate = std::nullopt);
  // Takes an overwritten line off the terminal, once something was shown,
  // for whatever is written after it.
  void clear();
  Style style() const { return style_; }

 private:
  std::ostream& out_;
  Style style_;
  ProgressWords words_;
  bool shown_ = false;
};

// Tracks the pairs searched so far and shows each whole percentage once.
// Called from outside the search loop, as often as is convenient; each call
// costs a few binary searches, however many pairs it covers.
class ProgressTracker : public PairsObserver {
 public:
  // `withRate`: each line also says how fast the run goes and how long it
  // has left, measured from the first report.
  ProgressTracker(std::uint64_t totalPairs, ProgressPrinter& printer, bool withRate = false)
      : totalPairs_(totalPairs), printer_(printer), withRate_(withRate) {}

  // Shows every value due before the pair numbered `pairsDone`, inclusive.
  void reportBefore(std::uint64_t pairsDone) override;
  // Continues a run whose first `pairsDone` pairs were done earlier: shows
  // the value due now, and nothing for the pairs before it.
  void resumeAt(std::uint64_t pairsDone) override;

 private:
  std::uint64_t totalPairs_;
  ProgressPrinter& printer_;
  std::optional<ProgressRate> rateAt(std::uint64_t pairsDone) const;

  std::uint64_t nextPair_ = 0;  // the first pair not yet looked at
  std::optional<double> lastShown_;
  bool withRate_ = false;
  // When the rate is measured from, and how many pairs were done then.
  std::optional<std::chrono::steady_clock::time_point> since_;
  std::uint64_t pairsAtStart_ = 0;
};

// How a sweep's progress shows: only on a terminal, where the line
// overwrites itself, and only for a grid of `cells` large enough to take a
// while; never with `quiet`.
ProgressPrinter::Style sweepProgressStyle(bool quiet, bool onTerminal, std::uint64_t cells);

// The progress line of one sweep over `openCells` cells: the percentage of
// them settled and the time left, each whole percentage once. report() is
// what the sweep is handed (nullptr when silent); the line is cleared when
// this goes.
class SweepProgressLine {
 public:
  SweepProgressLine(std::uint64_t openCells, std::ostream& out, ProgressPrinter::Style style);
  SweepProgressLine(const SweepProgressLine&) = delete;
  SweepProgressLine& operator=(const SweepProgressLine&) = delete;
  ~SweepProgressLine() { printer_.clear(); }

  const SweepProgress* report() const {
    return printer_.style() == ProgressPrinter::Style::kSilent ? nullptr : &report_;
  }

 private:
  ProgressPrinter printer_;
  ProgressTracker tracker_;
  SweepProgress report_;
};

}  // namespace quorvane
