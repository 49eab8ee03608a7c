// Which percentages the run shows, and how the line looks where it goes.
#include "main/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Every line a run over `pairs` pairs shows, reporting before each pair.
std::string shownFor(std::uint64_t pairs, std::uint64_t reportEvery) {
  std::ostringstream out;
  ProgressPrinter printer(out, ProgressPrinter::Style::kLines);
  ProgressTracker tracker(pairs, printer);
  for (std::uint64_t done = 0; done < pairs; done += reportEvery) tracker.reportBefore(done);
  tracker.reportBefore(pairs);
  return out.str();
}

std::string lines(const std::vector<int>& percents) {
  std::string text;
  for (const int p : percents) text += "Calculating Distances - Percent Complete " + std::to_string(p) + "%\n";
  return text;
}

TEST(Progress, ValuesBeforeEachPair) {
  EXPECT_EQ(shownFor(4, 1), lines({0, 25, 50, 75}));  // two points: 100 is never reached
  EXPECT_EQ(shownFor(9, 1), lines({0}));              // three points: 11.1, 22.2, ... are not whole
  EXPECT_EQ(shownFor(1, 1), lines({0}));
  EXPECT_EQ(shownFor(0, 1), "");
}

TEST(Progress, SameValuesWhetherReportedPerPairOrPerBlock) {
  const std::string perPair = shownFor(1000 * 1000, 1);
  EXPECT_EQ(perPair, shownFor(1000 * 1000, 1000));
  std::vector<int> all;
  for (int p = 0; p <= 100; ++p) all.push_back(p);
  EXPECT_EQ(perPair, lines(all));
}

// The line the per-pair rule shows: every whole value, each once.
std::string bruteForce(std::uint64_t pairs) {
  std::vector<int> shown;
  for (std::uint64_t c = 0; c < pairs; ++c) {
    const std::optional<double> e = progressPercent(c, pairs);
    if (e && (shown.empty() || shown.back() != static_cast<int>(*e))) shown.push_back(static_cast<int>(*e));
  }
  return lines(shown);
}

TEST(Progress, MatchesThePerPairRuleForAnyReportingPattern) {
  for (const std::uint64_t pairs : {1u, 4u, 9u, 16u, 25u, 49u, 100u, 121u, 961u, 1024u * 1024u, 123u * 123u}) {
    const std::string expected = bruteForce(pairs);
    for (const std::uint64_t every : {std::uint64_t{1}, std::uint64_t{7}, pairs / 3 + 1, pairs}) {
      EXPECT_EQ(shownFor(pairs, every), expected) << pairs << " pairs, reported every " << every;
    }
  }
}

TEST(Progress, PercentRule) {
  EXPECT_EQ(progressPercent(9500, 1000000), 1.0);
  EXPECT_EQ(progressPercent(10499, 1000000), 1.0);
  EXPECT_EQ(progressPercent(10500, 1000000), std::nullopt);  // 1.05 rounds to 1.1
  EXPECT_EQ(progressPercent(9499, 1000000), std::nullopt);
}

TEST(ProgressPrinter, OverwritesOnATerminal) {
  std::ostringstream out;
  ProgressPrinter printer(out, ProgressPrinter::Style::kOverwrite);
  printer.show(0);
  printer.show(37);
  EXPECT_EQ(out.str(), "\rCalculating Distances - Percent Complete 0%\rCalculating Distances - Percent Complete 37%");
}

TEST(RateText, ThreeDigitsAUnitAndARoundedTimeLeft) {
  const struct {
    ProgressRate rate;
    const char* text;
  } cases[] = {
      {{12.0, 3.2}, " (12 pairs/s, about 4 s left)"},
      {{1234.0, 89.0}, " (1.23 k pairs/s, about 89 s left)"},
      {{2.5e6, 200.0}, " (2.5 M pairs/s, about 3 min left)"},
      {{7.77e9, 3.0 * 3600}, " (7.77 G pairs/s, about 3 h left)"},
      {{1e6, -1.0}, " (1 M pairs/s, about 0 s left)"},
      {{999.9e3, 1.0}, " (1 M pairs/s, about 1 s left)"},  // rounds up into the next unit
      {{999.9, 1.0}, " (1 k pairs/s, about 1 s left)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rateText(c.rate), c.text);
}

TEST(Progress, WithRateEachLineSaysHowFastOnceMeasured) {
  std::ostringstream out;
  ProgressPrinter printer(out, ProgressPrinter::Style::kLines);
  ProgressTracker tracker(100, printer, true);
  tracker.reportBefore(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tracker.reportBefore(50);
  const std::string text = out.str();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Calculating Distances - Percent Complete 0%\n");
  EXPECT_NE(text.find("Calculating Distances - Percent Complete 50% ("), std::string::npos) << text;
  EXPECT_NE(text.find(" pairs/s, about "), std::string::npos) << text;
}

// A sweep's line: only on a terminal, for a large grid, and never with -q.
TEST(SweepProgress, ShowsOnlyOnATerminalForALargeGridUnlessQuiet) {
  using Style = ProgressPrinter::Style;
  const std::uint64_t large = std::uint64_t{4096} * 4096;
  const struct {
    bool quiet;
    bool onTerminal;
    std::uint64_t cells;
    Style style;
  } cases[] = {
      {false, true, large, Style::kOverwrite}, {true, true, large, Style::kSilent},
      {false, false, large, Style::kSilent},   {false, true, 1000 * 1000, Style::kSilent},
      {false, true, 0, Style::kSilent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sweepProgressStyle(c.quiet, c.onTerminal, c.cells), c.style)
        << c.quiet << " " << c.onTerminal << " " << c.cells;
  }
}

// Told the cells settled as the sweep goes, the line shows each whole
// percentage of the open cells once, overwriting itself, with the rate in
// cells, and is taken off the terminal when the sweep is over.
TEST(SweepProgress, OverwritesItsLineAndClearsItAtTheEnd) {
  std::ostringstream out;
  {
    const SweepProgressLine line(1000, out, ProgressPrinter::Style::kOverwrite);
    ASSERT_NE(line.report(), nullptr);
    (*line.report())(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (*line.report())(10);
    (*line.report())(12);  // 1.2%: nothing new
    (*line.report())(500);
    EXPECT_EQ(out.str().substr(0, 38), "\rSweeping cells - Percent Complete 0%\r");
  }
  const std::string text = out.str();
  EXPECT_NE(text.find("\rSweeping cells - Percent Complete 1% ("), std::string::npos) << text;
  EXPECT_NE(text.find("\rSweeping cells - Percent Complete 50% ("), std::string::npos) << text;
  const std::size_t first = text.find("Complete 1% (");
  EXPECT_EQ(text.find("Complete 1% (", first + 1), std::string::npos) << text;  // once, though told twice
  EXPECT_NE(text.find(" cells/s, about "), std::string::npos) << text;
  EXPECT_EQ(text.find("pairs"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");  // cleared for what follows
}

TEST(SweepProgress, SilentItGivesTheSweepNothingAndWritesNothing) {
  std::ostringstream out;
  {
    const SweepProgressLine line(1000, out, ProgressPrinter::Style::kSilent);
    EXPECT_EQ(line.report(), nullptr);
  }
  {
    // Nothing shown, nothing to clear.
    const SweepProgressLine line(1000, out, ProgressPrinter::Style::kOverwrite);
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace quorvane
