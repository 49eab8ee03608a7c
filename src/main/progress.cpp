// Progress values and the progress line.
#include "main/progress.hpp"

#include <cmath>

#include "results/number_format.hpp"

namespace quorvane {

std::optional<double> progressPercent(std::uint64_t pairsDone, std::uint64_t totalPairs) {
  const double e = std::round(static_cast<double>(pairsDone) * 100.0 / static_cast<double>(totalPairs) * 10.0) / 10.0;
  if (e != std::floor(e)) return std::nullopt;
  return e;
}

void ProgressPrinter::show(double percent) {
  if (style_ == Style::kSilent) return;
  char text[32];
  char* end = formatDouble(text, percent, Precision{});
  if (style_ == Style::kOverwrite) out_ << '\r';
  out_ << "Calculating Distances - Percent Complete ";
  out_.write(text, end - text);
  out_ << '%';
  if (style_ == Style::kLines) out_ << '\n';
  out_.flush();
}

void ProgressTracker::reportBefore(std::uint64_t pairsDone) {
  if (totalPairs_ == 0) return;
  const std::uint64_t last = pairsDone < totalPairs_ ? pairsDone : totalPairs_ - 1;
  for (; nextPair_ <= last; ++nextPair_) {
    const std::optional<double> e = progressPercent(nextPair_, totalPairs_);
    if (e && e != lastShown_) {
      printer_.show(*e);
      lastShown_ = e;
    }
  }
}

}  // namespace quorvane

namespace quorvane {

void ProgressTracker::resumeAt(std::uint64_t pairsDone) {
  nextPair_ = pairsDone;
  reportBefore(pairsDone);
}

}  // namespace quorvane
