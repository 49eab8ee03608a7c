// Progress values and the progress line.
#include "main/progress.hpp"

#include <algorithm>
#include <cmath>

#include "results/number_format.hpp"

namespace quorvane {

double progressValue(std::uint64_t pairsDone, std::uint64_t totalPairs) {
  return std::round(static_cast<double>(pairsDone) * 100.0 / static_cast<double>(totalPairs) * 10.0) / 10.0;
}

std::optional<double> progressPercent(std::uint64_t pairsDone, std::uint64_t totalPairs) {
  const double e = progressValue(pairsDone, totalPairs);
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
  if (nextPair_ > last) return;
  // The value never decreases with the pair count, so each whole value in
  // reach is taken, if at all, first at the pair a binary search finds.
  const double highest = progressValue(last, totalPairs_);
  std::uint64_t from = nextPair_;
  for (double whole = std::ceil(progressValue(from, totalPairs_)); whole <= highest;) {
    std::uint64_t lo = from;
    std::uint64_t hi = last;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (progressValue(mid, totalPairs_) >= whole) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    const double value = progressValue(lo, totalPairs_);
    if (value == whole && lastShown_ != whole) {
      printer_.show(whole);
      lastShown_ = whole;
    }
    from = lo;
    whole = std::max(whole + 1.0, std::ceil(value));
  }
  nextPair_ = last + 1;
}

}  // namespace quorvane

namespace quorvane {

void ProgressTracker::resumeAt(std::uint64_t pairsDone) {
  nextPair_ = pairsDone;
  reportBefore(pairsDone);
}

}  // namespace quorvane
