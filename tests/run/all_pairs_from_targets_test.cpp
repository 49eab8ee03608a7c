// The all-pairs run by one sweep per target against a sweep per source: the
// same files in every form (the default text byte for byte, full precision
// and matrices within the rounding of each cost), a stopped run that keeps
// whole blocks and continues from any of them, the way each question takes
// and the forced ways refused.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "results/answer_blocks.hpp"
#include "run/all_pairs_run.hpp"
#include "run/job.hpp"
#include "search/cost_engine.hpp"
#include "support/driven_run.hpp"
#include "support/refused_runs.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/test_grids.hpp"

namespace quorvane {
namespace {

// Each cost is a sum of at most one step per cell of these grids: the two
// ways' sums differ by at most about 2 N 2^-53 of it, far below this.
constexpr double kRelative = 1e-12;

// Each comma and newline becomes a field of its own, so "1,2\n" splits into "1", ",", "2", "\n"
// and a last empty field. Two texts that separate the same values differently therefore show up as
// fields that differ, and not only as a difference in the count.
std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == ',' || c == '\n') {
      fields.emplace_back(1, c);
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A field counts as a number only if from_chars reads all of it. An empty field, a separator or
// "12x" gives NaN, and since a comparison with NaN is false, the caller's bound then fails. That
// is how differing words are refused without a check of their own.
double numberOf(const std::string& field) {
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() ? value : std::nan("");
}

// Text whose fields are the same but for numbers within the rounding.
void expectSameTextUpToRounding(const std::string& a, const std::string& b, const std::string& what) {
  // The sizes are compared before the loop because it indexes both lists with the same k. A failed
  // ASSERT leaves this function only, and the test that called it goes on to its next case.
  const std::vector<std::string> x = splitFields(a);
  const std::vector<std::string> y = splitFields(b);
  ASSERT_EQ(x.size(), y.size()) << what;
  std::size_t apart = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    // Fields with the same characters are passed before any parsing, so header words and
    // separators never reach numberOf unless they differ.
    if (x[k] == y[k]) continue;
    const double u = numberOf(x[k]);
    const double v = numberOf(y[k]);
    // The bound is relative to the first text's value: a cost of 2500 may be off by 2.5e-9, while
    // a cost of 0 has to be matched by exactly 0.
    ASSERT_LE(std::fabs(u - v), kRelative * std::fabs(u)) << what << ": " << x[k] << " vs " << y[k];
    ++apart;
  }
  // About half of the fields are separators, so a quarter of the fields is roughly half of the
  // values. With 9 fields the division gives 2 and one differing number at most is let through.
  // This catches a run whose values nearly all drift, even if each stays within the bound.
  EXPECT_LT(apart, x.size() / 4) << what;
}

// A .npy file whose header is the same and whose values are within the
// rounding (a float32 one's within a float's); a nearest matrix's indices
// the same.
void expectSameMatrixUpToRounding(const std::string& a, const std::string& b, bool nearest, bool float32,
                                  const std::string& what) {
  // Equal sizes let one offset serve both strings in everything below.
  ASSERT_EQ(a.size(), b.size()) << what;
  // The header ends at its first newline and the values start on the next byte. It is compared
  // exactly, so shape and type have to agree before a value is read.
  const std::size_t header = a.find('\n') + 1;
  ASSERT_EQ(a.substr(0, header), b.substr(0, header)) << what;
  const std::size_t value = float32 ? 4 : 8;
  // An entry is the value alone, 4 or 8 bytes, or for a nearest matrix an 8-byte index followed by
  // the value, so 12 or 16 bytes.
  const std::size_t entry = value + (nearest ? 8 : 0);
  for (std::size_t at = header; at + entry <= a.size(); at += entry) {
    if (nearest) {
      ASSERT_EQ(a.substr(at, 8), b.substr(at, 8)) << what << ": the index at byte " << at;
    }
    // The value is the tail of its entry. For a float64 nearest matrix an entry at byte 128 has
    // its index in bytes 128 to 135 and its value from 136, as 128 + 16 - 8.
    const std::size_t v = at + entry - value;
    double x = 0;
    double y = 0;
    if (float32) {
      float fx = 0;
      float fy = 0;
      // The bytes are copied out because an offset into a string need not be aligned for a float,
      // and reading through a cast pointer would be undefined.
      std::memcpy(&fx, a.data() + v, 4);
      std::memcpy(&fy, b.data() + v, 4);
      x = fx;
      y = fy;
    } else {
      std::memcpy(&x, a.data() + v, 8);
      std::memcpy(&y, b.data() + v, 8);
    }
    // Infinities have to stand in the same places. They are kept out of the bound below, since
    // infinity minus infinity is NaN and would fail it even where both files agree.
    ASSERT_EQ(std::isinf(x), std::isinf(y)) << what << " at byte " << v;
    if (!std::isinf(x)) {
      ASSERT_LE(std::fabs(x - y), (float32 ? 1e-6 : kRelative) * std::fabs(x)) << what;
    }
  }
}

// Each case is run once with sweeps from the sources on one thread, and that file is the measure
// for the runs with sweeps from the targets on one and on three threads. The case's `same` says
// how closely the two must agree.
TEST(SweepsFromTargets, WriteTheFilesOfASweepPerSource) {
  testing::TempDir dir;
  enum class Same { kBytes, kTextUpToRounding, kMatrixUpToRounding };
  struct Case {
    std::string what;
    std::string output;
    std::vector<std::string> options;
    Same same;
  };
  const testing::Grids grids = testing::testGrids();
  for (std::size_t g = 0; g < grids.texts.size(); ++g) {
    const std::string& text = grids.texts[g];
    const std::string points = dir.file("points.csv");
    testing::writeFile(points, text);
    const std::string sources = dir.file("sources.csv");
    const std::string targets = dir.file("targets.csv");
    // The paths are the same for each grid, so the lists are written again from the grid's own
    // points before its cases use them.
    testing::writeFile(sources, testing::everyNthPoint(text, 1, 2));
    testing::writeFile(targets, testing::everyNthPoint(text, 0, 9));
    const std::vector<Case> cases = {
        {"csv", "a.csv", {}, Same::kBytes},
        {"csv.zst", "a.csv.zst", {}, Same::kBytes},
        {"csv, map coordinates, sources listed", "a.csv", {"--coords", "map", "--sources", sources}, Same::kBytes},
        {"cut-off, csv", "a.csv", {"--max-cost", "2500"}, Same::kBytes},
        {"nearest, csv", "a.csv", {"--nearest", "3"}, Same::kBytes},
        {"nearest and cut-off, csv.zst", "a.csv.zst", {"--nearest", "2", "--max-cost", "1700"}, Same::kBytes},
        {"a shard, csv", "a.csv", {"--shard", "2/3"}, Same::kBytes},
        {"full precision", "a.csv", {"--precision", "full"}, Same::kTextUpToRounding},
        {"float64 npy", "a.npy", {}, Same::kMatrixUpToRounding},
        {"float32 npy, cut-off", "a.npy", {"--dtype", "float32", "--max-cost", "2000"}, Same::kMatrixUpToRounding},
        {"nearest, npy", "a.npy", {"--nearest", "4"}, Same::kMatrixUpToRounding},
    };
    for (const Case& c : cases) {
      const std::string what = grids.names[g] + ", " + c.what;
      // The outcome is checked with EXPECT because an ASSERT can't be used in a lambda that
      // returns a value. A failed run therefore goes on to the read, and its message holds the
      // program's error text.
      const auto run = [&](const std::string& sweeps, const std::string& threads, const std::string& name) {
        std::vector<std::string> args = {points,  "-q",       "-o",   dir.file(name), "--targets",
                                         targets, "--sweeps", sweeps, "-j",           threads};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testing::CliOutcome outcome = testing::runQuorvane(args);
        EXPECT_EQ(outcome.status, 0) << what << ", " << sweeps << ": " << outcome.err;
        return testing::readFile(dir.file(name));
      };
      // The way is put in front of the name so that its ending stays as it was: no option here
      // names a format, and only the ending tells .csv, .csv.zst and .npy apart.
      const std::string bySources = run("sources", "1", "sources-" + c.output);
      // Without a least size, two runs that both wrote next to nothing would compare as equal.
      ASSERT_GT(bySources.size(), 60u) << what;
      // The layout of a matrix entry is taken from the label's words, not from the options. A new
      // matrix case with --nearest or --dtype float32 has to say "nearest" or "float32" in its
      // label, or its bytes are cut at the wrong places.
      const bool nearest = c.what.find("nearest") != std::string::npos;
      const bool float32 = c.what.find("float32") != std::string::npos;
      for (const std::string threads : {"1", "3"}) {
        const std::string name = "targets" + threads + "-" + c.output;
        const std::string byTargets = run("targets", threads, name);
        switch (c.same) {
          case Same::kBytes:
            EXPECT_EQ(byTargets, bySources) << what << ", -j " << threads;
            break;
          case Same::kTextUpToRounding:
            expectSameTextUpToRounding(bySources, byTargets, what);
            break;
          case Same::kMatrixUpToRounding:
            expectSameMatrixUpToRounding(bySources, byTargets, nearest, float32, what);
            // The axes belonging to the matrix hold no rounded sums to allow for, so they are
            // compared byte for byte even where the matrix has a tolerance.
            EXPECT_EQ(testing::readFile(axesPathFor(dir.file(name))),
                      testing::readFile(axesPathFor(dir.file("sources-" + c.output))))
                << what;
            break;
        }
      }
    }
  }
}

// Sweeps from the targets are forced together with the reference engine, and then with a batching
// named outright. The last row is a value that is no way at all.
TEST(SweepsFromTargets, AForcedWayTheQuestionCannotTakeIsRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"--sweeps", "targets", "--engine", "reference"},
      {"--sweeps", "targets", "--batching", "none"},
      {"--sweeps", "targets", "--batching", "measured"},
      {"--sweeps", "sideways"},
  };
  testing::expectRunsRefused(refused, "--sweeps");
}

TEST(SweepsFromTargets, AStoppedRunKeepsWholeBlocksInOrderAndContinuesFromAnyOfThem) {
  const PointsFile file = parsePointsText(testing::driftNetworkText(5, 64, 36), "d.csv");
  const DenseGrid grid(file);
  AnswerPlan plan;
  plan.nearest = 2;
  // Sources and targets are positions in openPoints(). All points are sources, while the targets
  // are 3, 43, 83 and so on, few against many.
  for (std::size_t i = 0; i < grid.openPoints().size(); ++i) plan.sources.push_back(i);
  for (std::size_t i = 3; i < grid.openPoints().size(); i += 40) plan.targets.push_back(i);
  CostQuestion question{plan.targets};
  // The count of nearest targets is set both in the plan that shapes the text and in the question
  // the model answers. The two have to be the same number.
  question.nearest = plan.nearest;
  const CostModel model(grid, Engine::kFast, question, StepPrices());
  const AnswerText answer(grid, plan);
  const std::size_t sources = plan.sources.size();

  // One source at a time on one thread gives the blocks that every run below is held against.
  const testing::Driven bySources = testing::drive(model, answer, SourceBatching::kNone, 1, 0, 0);
  ASSERT_EQ(bySources.blocks.size(), sources);
  for (const unsigned threads : {1u, 3u}) {
    const std::string what = "threads " + std::to_string(threads);
    const testing::Driven whole = testing::drive(model, answer, SourceBatching::kAuto, threads, 0, 0, true);
    EXPECT_EQ(whole.blocks, bySources.blocks) << what;
    EXPECT_NE(whole.progress.find("Percent Complete 100%"), std::string::npos) << whole.progress;

    // Stopped while writing: the blocks written are the first, whole.
    const testing::Driven stopped = testing::drive(model, answer, SourceBatching::kAuto, threads, 0, 45, true);
    EXPECT_TRUE(stopped.outcome.stopped) << what;
    // Blocks 0 to 44 are written, so the source to continue from is 45. The count is exact at both
    // thread counts.
    ASSERT_EQ(stopped.outcome.nextSource, 45u) << what;
    ASSERT_EQ(stopped.blocks.size(), 45u) << what;
    for (std::size_t i = 0; i < stopped.blocks.size(); ++i) EXPECT_EQ(stopped.blocks[i], bySources.blocks[i]) << what;

    // Stopped before the sweeps were done: nothing after the kept blocks.
    testing::RecordingSink sink(0);
    // The flag is raised before the run begins and the run is told to start at source 7. With
    // nothing written, the outcome has to hand back that same 7, or a continued run would skip
    // sources.
    sink.stop = true;
    std::ostringstream shown;
    ProgressPrinter printer(shown, ProgressPrinter::Style::kSilent);
    // The total counts pairs, and one factor is widened to 64 bits before the product is taken.
    ProgressTracker progress(std::uint64_t{sources} * plan.targets.size(), printer);
    const AllPairsOutcome early = runAllPairs(model, answer, sink, progress,
                                              AllPairsOptions{threads, 7, &sink.stop, SourceBatching::kAuto, true});
    EXPECT_TRUE(early.stopped) << what;
    EXPECT_EQ(early.nextSource, 7u) << what;
    EXPECT_TRUE(sink.blocks.empty()) << what;

    // Continued after any kept block: the rest, in order, progress as a
    // sweep per source shows it from there.
    for (const std::size_t kept : {std::size_t{45}, std::size_t{1}, sources - 1}) {
      const testing::Driven expected = testing::drive(model, answer, SourceBatching::kNone, 1, kept, 0);
      const testing::Driven rest = testing::drive(model, answer, SourceBatching::kAuto, threads, kept, 0, true);
      EXPECT_FALSE(rest.outcome.stopped) << what;
      EXPECT_EQ(rest.outcome.nextSource, sources) << what;
      ASSERT_EQ(rest.blocks.size(), sources - kept) << what << ", kept " << kept;
      for (std::size_t i = 0; i < rest.blocks.size(); ++i) {
        // Block 0 of a continued run is block `kept` of the whole one: after 45 kept blocks it is
        // compared with block 45. With sources - 1 kept, a single block is left.
        EXPECT_EQ(rest.blocks[i], bySources.blocks[kept + i]) << what << ", kept " << kept << ", block " << i;
      }
      EXPECT_NE(rest.progress.find("Percent Complete 100%"), std::string::npos) << rest.progress;
    }
  }
}

// No output is compared here; the Job is built from its settings and its plan is asked which way
// it took.
TEST(SweepsFromTargets, AutoTakesThemWhereTheyPayForTheFastEngineOnly) {
  testing::TempDir dir;
  const std::string points = dir.file("points.csv");
  const std::string text = testing::driftNetworkText(2);
  testing::writeFile(points, text);
  const std::string few = dir.file("few.csv");
  testing::writeFile(few, testing::everyNthPoint(text, 0, 40));
  const std::string many = dir.file("many.csv");
  testing::writeFile(many, testing::everyNthPoint(text, 0, 2));
  // Rows differ by one setting where they can. The short target list gives sweeps from the targets
  // under kAuto with the fast engine, and changing only the engine or only the asked-for origin
  // turns that off. The last row asks the first row's question and gets the other way because it
  // is forced.
  const struct {
    std::string what;
    std::string targets;
    SweepOrigin sweeps;
    Engine engine;
    std::size_t nearest;
    bool fromTargets;
  } cases[] = {
      {"every pair", "", SweepOrigin::kAuto, Engine::kFast, 0, false},
      {"a fortieth of the points as targets", few, SweepOrigin::kAuto, Engine::kFast, 0, true},
      {"the same, nearest 1", few, SweepOrigin::kAuto, Engine::kFast, 1, true},
      {"half of the points as targets", many, SweepOrigin::kAuto, Engine::kFast, 0, false},
      {"few targets, the reference engine", few, SweepOrigin::kAuto, Engine::kReference, 0, false},
      {"few targets, sweeps from the sources asked for", few, SweepOrigin::kSources, Engine::kFast, 0, false},
      {"every pair, sweeps from the targets asked for", "", SweepOrigin::kTargets, Engine::kFast, 0, true},
  };
  for (const auto& c : cases) {
    // The settings are made afresh for each row, so nothing set for one question reaches the next.
    JobSettings settings;
    settings.pointsPath = points;
    settings.outputPath = dir.file("out.csv");
    settings.targetsPath = c.targets;
    settings.sweeps = c.sweeps;
    settings.engine = c.engine;
    settings.nearest = c.nearest;
    const Job job(settings);
    EXPECT_EQ(job.matrixPlan().fromTargets, c.fromTargets) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
