// Progress values and the progress line.
#include "main/progress.hpp"

#include <algorithm>
#include <cmath>

#include "results/number_format.hpp"

namespace quorvane {

// Turns counts of finished pairs into percentages and shows each whole one at the first count that
// reaches it. ProgressTracker searches the pairs added since its last report and hands each hit,
// with the measured rate if asked for, to ProgressPrinter, which writes it in its style. The
// tracker's nextPair_ carries over between calls, so a call that brings no further pair returns at
// once. SweepProgressLine ties a printer, a tracker and a callback together for one sweep.
double progressValue(std::uint64_t pairsDone, std::uint64_t totalPairs) {
  return std::round(static_cast<double>(pairsDone) * 100.0 / static_cast<double>(totalPairs) * 10.0) / 10.0;
}

std::optional<double> progressPercent(std::uint64_t pairsDone, std::uint64_t totalPairs) {
  // The test sees the rounded value, so pair 2999 of 3000 (99.97) already gives 100, while 1 of 8
  // (12.5) gives nothing.
  const double e = progressValue(pairsDone, totalPairs);
  if (e != std::floor(e)) return std::nullopt;
  return e;
}

std::string rateText(const ProgressRate& rate, const char* things) {
  char text[64];
  double perSecond = rate.pairsPerSecond;
  const char* prefix = "";
  if (perSecond >= 999.5e6) {  // a value that three digits round up takes the next unit
    perSecond /= 1e9;
    prefix = " G";
  } else if (perSecond >= 999.5e3) {
    perSecond /= 1e6;
    prefix = " M";
  } else if (perSecond >= 999.5) {
    perSecond /= 1e3;
    prefix = " k";
  }
  char* end = formatDouble(text, perSecond, Precision{3});
  std::string shown = " (" + std::string(text, end) + prefix + " " + things + "/s, about ";
  const double left = std::max(0.0, rate.secondsLeft);
  // Seconds round up, so 0.2 s left reads as 1 s and 0 appears only when nothing is left. The
  // longer units round to the nearest: 100 s gives 2 min, and 5400 s gives 2 h.
  if (left < 90) return shown + std::to_string(static_cast<long>(std::ceil(left))) + " s left)";
  if (left < 90 * 60) return shown + std::to_string(static_cast<long>(std::round(left / 60))) + " min left)";
  return shown + std::to_string(static_cast<long>(std::round(left / 3600))) + " h left)";
}

void ProgressPrinter::show(double percent, const std::optional<ProgressRate>& rate) {
  if (style_ == Style::kSilent) return;
  char text[32];
  char* end = formatDouble(text, percent, Precision{});
  if (style_ == Style::kOverwrite) out_ << '\r';
  out_ << words_.lead;
  out_.write(text, end - text);
  out_ << '%';
  if (rate) out_ << rateText(*rate, words_.things);
  if (style_ == Style::kOverwrite && rate) out_ << "\x1b[K";  // the line may have been longer
  if (style_ == Style::kLines) out_ << '\n';
  out_.flush();
  shown_ = true;
}

void ProgressPrinter::clear() {
  if (style_ != Style::kOverwrite || !shown_) return;
  out_ << "\r\x1b[K";
  out_.flush();
  shown_ = false;
}

void ProgressTracker::reportBefore(std::uint64_t pairsDone) {
  // A total of zero would make progressValue divide by zero.
  if (totalPairs_ == 0) return;
  // The first report sets the baseline, so pairs finished before it, as in a resumed run, do not
  // inflate the rate.
  if (!since_) {
    since_ = std::chrono::steady_clock::now();
    pairsAtStart_ = pairsDone;
  }
  // Pairs count from 0, so the last one is totalPairs_ - 1: with 4 pairs the highest value shown
  // is 75.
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
    // Neighbouring pairs can round to the same value across two calls: of 3000 pairs, both 0 and 1
    // give 0, which must not be shown twice.
    if (value == whole && lastShown_ != whole) {
      printer_.show(whole, rateAt(lo));
      lastShown_ = whole;
    }
    from = lo;
    // Jumps over whole values that no pair hits. With 8 pairs, the search for 1 finds pair 1 at
    // 12.5, so 13 is tried next; that finds pair 2 at 25, which is then shown.
    whole = std::max(whole + 1.0, std::ceil(value));
  }
  nextPair_ = last + 1;
}

}  // namespace quorvane

namespace quorvane {

// Moving nextPair_ first leaves a range of one pair for reportBefore to look at.
void ProgressTracker::resumeAt(std::uint64_t pairsDone) {
  nextPair_ = pairsDone;
  reportBefore(pairsDone);
}

std::optional<ProgressRate> ProgressTracker::rateAt(std::uint64_t pairsDone) const {
  if (!withRate_ || !since_ || pairsDone <= pairsAtStart_) return std::nullopt;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *since_).count();
  if (seconds <= 0.0) return std::nullopt;
  ProgressRate rate;
  // With 100 pairs done at the baseline, 300 after 4 s and 1100 in all, this gives 50 a second and
  // 16 s left. The caller passes a count below totalPairs_, so the subtraction cannot wrap.
  rate.pairsPerSecond = static_cast<double>(pairsDone - pairsAtStart_) / seconds;
  rate.secondsLeft = static_cast<double>(totalPairs_ - pairsDone) / rate.pairsPerSecond;
  return rate;
}

ProgressPrinter::Style sweepProgressStyle(bool quiet, bool onTerminal, std::uint64_t cells) {
  // A sweep settles some tens of millions of cells a second: below this it
  // is over before a line would be read.
  constexpr std::uint64_t kLeastCells = std::uint64_t{1} << 22;
  if (quiet || !onTerminal || cells < kLeastCells) return ProgressPrinter::Style::kSilent;
  return ProgressPrinter::Style::kOverwrite;
}

// The tracker keeps a reference to printer_ and the callback captures this, so the object must
// stay where it was built.
SweepProgressLine::SweepProgressLine(std::uint64_t openCells, std::ostream& out, ProgressPrinter::Style style)
    : printer_(out, style, kSweepWords),
      tracker_(openCells, printer_, true),
      report_([this](std::size_t settled) { tracker_.reportBefore(settled); }) {}

}  // namespace quorvane
