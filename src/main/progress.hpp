// Progress of the all-pairs run: which percentages to show (a pure rule) and
// how to show them (a printer that knows where its output goes).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

namespace quorvane {

// The percentage shown before pair number `pairsDone` (counting from 0) of
// `totalPairs`, rounded to one decimal: a value only when it is whole.
//   progressPercent(0, 4) == 0, progressPercent(1, 4) == 25,
//   progressPercent(1, 9) == nullopt (11.1)
std::optional<double> progressPercent(std::uint64_t pairsDone, std::uint64_t totalPairs);

// The same percentage before the whole-number test: never decreasing as
// `pairsDone` grows.
double progressValue(std::uint64_t pairsDone, std::uint64_t totalPairs);

// Writes the progress line. On a terminal the line returns to its start and
// overwrites itself; elsewhere (a log file, a scheduler) each value is a
// plain line of its own.
class ProgressPrinter {
 public:
  enum class Style { kOverwrite, kLines, kSilent };
  ProgressPrinter(std::ostream& out, Style style) : out_(out), style_(style) {}
  void show(double percent);
  Style style() const { return style_; }

 private:
  std::ostream& out_;
  Style style_;
};

// Tracks the pairs searched so far and shows each whole percentage once.
// Called from outside the search loop, as often as is convenient; each call
// costs a few binary searches, however many pairs it covers.
class ProgressTracker {
 public:
  ProgressTracker(std::uint64_t totalPairs, ProgressPrinter& printer) : totalPairs_(totalPairs), printer_(printer) {}

  // Shows every value due before the pair numbered `pairsDone`, inclusive.
  void reportBefore(std::uint64_t pairsDone);
  // Continues a run whose first `pairsDone` pairs were done earlier: shows
  // the value due now, and nothing for the pairs before it.
  void resumeAt(std::uint64_t pairsDone);

 private:
  std::uint64_t totalPairs_;
  ProgressPrinter& printer_;
  std::uint64_t nextPair_ = 0;  // the first pair not yet looked at
  std::optional<double> lastShown_;
};

}  // namespace quorvane
