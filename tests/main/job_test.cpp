// Jobs: shards that merge into the whole, interrupted runs that resume to the
// same bytes, and resumes refused when the input or options changed.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "main/run_job.hpp"
#include "results/answer_blocks.hpp"
#include "results/merge.hpp"
#include "results/results_file.hpp"
#include "run/resume.hpp"
#include "run/shard.hpp"
#include "support/random_points.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Runs whole jobs on a small random points file and compares the files they leave, byte for byte
// where it matters. The fixture writes the input once per test, builds settings whose outputs sit
// in the same temporary directory, and supplies an uninterrupted run as the reference. The tests
// then split, stop, resume or alter a job and hold its result against that reference. Resume tests
// need a stopped run first, since it leaves the saved state that the next run with the same output
// path looks for.
class JobTest : public ::testing::Test {
 protected:
  // The body can already use points_, because default member initializers run before it. The seed
  // is fixed, so each test starts from the same 9 by 7 input.
  JobTest() {
    testing::RandomPointsOptions options;
    options.width = 9;
    options.height = 7;
    testing::writeFile(points_, testing::randomPointsText(42, options));
  }

  JobSettings settings(const std::string& output) const {
    JobSettings s;
    s.pointsPath = points_;
    s.outputPath = dir_.file(output);
    s.threads = 2;
    return s;
  }

  // Progress output is dropped here, while notes_ gathers the notes of each run in a test. A test
  // that checks the progress line has to call runJob itself.
  JobOutcome run(const JobSettings& s) {
    std::ostringstream out;
    return runJob(s, out, notes_);
  }

  // Every call writes the same whole.csv, so a later call replaces the file. The text is returned
  // by value, so an earlier reference stays usable.
  std::string wholeRun(const StepPrices& prices = StepPrices()) {
    JobSettings s = settings("whole.csv");
    s.prices = prices;
    run(s);
    return testing::readFile(dir_.file("whole.csv"));
  }

  // Must stay declared above points_, whose initializer calls dir_.file(); members are initialized
  // in declaration order.
  testing::TempDir dir_;
  const std::string points_ = dir_.file("points.csv");
  std::ostringstream notes_;
};

TEST(Shard, ParsesAndSplitsContiguously) {
  EXPECT_FALSE(parseShard("0/3"));
  EXPECT_FALSE(parseShard("4/3"));
  EXPECT_FALSE(parseShard("1/0"));
  EXPECT_FALSE(parseShard("1-3"));
  EXPECT_FALSE(parseShard("1/3x"));
  EXPECT_FALSE(parseShard("/3"));
  const Shard second = *parseShard("2/3");
  // Slices are half-open and sources count from 0, though shards count from 1: shard 2 of 3 over
  // 10 sources takes sources 3, 4 and 5.
  EXPECT_EQ(second.firstSource(10), 3u);
  EXPECT_EQ(second.endSource(10), 6u);
  // The slices cover every source once, however the count divides.
  for (std::size_t sources : {0u, 1u, 2u, 7u, 100u}) {
    std::size_t next = 0;
    for (std::size_t k = 1; k <= 4; ++k) {
      const Shard s{k, 4};
      // Each slice must begin where the one before ended, so there is neither gap nor overlap.
      // With fewer sources than shards some slices are empty: one source over four shards leaves
      // three with nothing.
      EXPECT_EQ(s.firstSource(sources), next);
      next = s.endSource(sources);
    }
    EXPECT_EQ(next, sources);
  }
}

TEST_F(JobTest, ShardsMergeIntoTheWholeRun) {
  const std::string whole = wholeRun();
  std::vector<std::string> parts;
  for (std::size_t k = 1; k <= 3; ++k) {
    JobSettings s = settings("part" + std::to_string(k) + ".csv");
    s.shard = Shard{k, 3};
    run(s);
    // Parts are listed in shard order, which is the order of their sources in the whole run.
    parts.push_back(s.outputPath);
  }
  mergeResultsFiles(parts, dir_.file("merged.csv"));
  EXPECT_EQ(testing::readFile(dir_.file("merged.csv")), whole);
}

TEST_F(JobTest, MergeRefusesAFileThatIsNotResults) {
  testing::writeFile(dir_.file("bad.csv"), "x,y,t\n0,0,0\n");
  // The header is right here but the row stops after five of its six fields, with no newline, so
  // the refusal has to come from the row and not the header.
  testing::writeFile(dir_.file("torn.csv"), std::string(kResultsHeader) + "0,0,1,1,2");
  EXPECT_THROW(mergeResultsFiles({dir_.file("bad.csv")}, dir_.file("m.csv")), InputError);
  EXPECT_THROW(mergeResultsFiles({dir_.file("torn.csv")}, dir_.file("m.csv")), InputError);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("m.csv")));
}

TEST_F(JobTest, InterruptedRunResumesToTheSameBytes) {
  const std::string standardWhole = wholeRun();
  for (const StepPrices& prices : {StepPrices(), StepPrices::fromAxis(1, 3, 2000)}) {
    const std::string whole = wholeRun(prices);
    // The answers must differ exactly when the prices do. If the second pricing gave the standard
    // bytes, resuming with the wrong prices would go unnoticed.
    EXPECT_EQ(whole == standardWhole, prices == StepPrices());
    // An interrupted run: stopped before it began, then a partial file cut at
    // a torn row part way through, as a killed process leaves it.
    std::atomic<bool> stop{true};
    JobSettings s = settings("results.csv");
    s.prices = prices;
    s.stop = &stop;
    // On this small grid a stop is reported in the outcome, not thrown, and the resume state is on
    // disk by then. The resumed run below depends on that state.
    EXPECT_TRUE(run(s).stopped);
    EXPECT_TRUE(std::filesystem::exists(resumeStatePathFor(s.outputPath)));
    const std::size_t cut = whole.size() * 2 / 5;
    testing::writeFile(partialPathFor(s.outputPath), whole.substr(0, cut));
    // An older result already stands at the output path, so the final comparison also shows that a
    // finished resume replaces it.
    testing::writeFile(s.outputPath, "previous\n");

    // The flag is still true, so leaving it attached would stop the resumed run as well.
    s.stop = nullptr;
    s.resume = true;
    const JobOutcome resumed = run(s);
    EXPECT_TRUE(resumed.resumed);
    EXPECT_EQ(testing::readFile(s.outputPath), whole);
    EXPECT_FALSE(std::filesystem::exists(partialPathFor(s.outputPath)));
    EXPECT_FALSE(std::filesystem::exists(resumeStatePathFor(s.outputPath)));
  }
}

// On a large grid a stop comes to be seen while the step graph is built:
// the job ends there, and nothing beside the output is left behind.
TEST_F(JobTest, AStopWhileALargeGraphIsBuiltEndsTheJobWithNothingWritten) {
  testing::RandomPointsOptions options;
  options.width = 300;
  options.height = 300;
  testing::writeFile(dir_.file("large.csv"), testing::randomPointsText(7, options));
  std::atomic<bool> stop{true};
  JobSettings s = settings("large-results.csv");
  s.pointsPath = dir_.file("large.csv");
  s.all = true;  // more than 20000 open points
  s.stop = &stop;
  // Here the stop surfaces as an exception, unlike the small grid's stopped outcome, so there is
  // no JobOutcome to inspect.
  EXPECT_THROW(run(s), Interrupted);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file(""))) {
    const std::string name = entry.path().filename().string();
    // Only the two inputs and the lock file may be present; a partial file, resume state or output
    // would fail by name.
    EXPECT_TRUE(name == "large.csv" || name == "points.csv" || name == "large-results.csv.lock") << name;
  }
}

// A stopped run takes its progress line off the console for the line that
// says so where asked; the dialogue's stays, for its message on the next line.
TEST_F(JobTest, AStoppedRunClearsItsProgressLineWhereAsked) {
  for (const bool clear : {true, false}) {
    std::atomic<bool> stop{true};
    JobSettings s = settings(clear ? "cleared.csv" : "kept.csv");
    s.stop = &stop;
    std::ostringstream out;
    const ProgressDisplay display{ProgressPrinter::Style::kOverwrite, false, clear};
    EXPECT_TRUE(runJob(s, out, notes_, display).stopped);
    const std::string shown = out.str();
    EXPECT_TRUE(shown.starts_with("\rCalculating Distances - Percent Complete 0%")) << shown;
    // The ending is carriage return plus the terminal's erase-to-end-of-line sequence. Comparing
    // with clear checks both ways: present when asked for, absent when not.
    EXPECT_EQ(shown.ends_with("\r\x1b[K"), clear) << shown;
  }
}

TEST_F(JobTest, ResumeWithNothingSavedStartsAfresh) {
  const std::string whole = wholeRun();
  JobSettings s = settings("results.csv");
  s.resume = true;
  EXPECT_FALSE(run(s).resumed);
  EXPECT_NE(notes_.str().find("starting afresh"), std::string::npos);
  EXPECT_EQ(testing::readFile(s.outputPath), whole);
}

TEST_F(JobTest, ResumeIsRefusedWhenInputOrOptionsChanged) {
  std::atomic<bool> stop{true};
  JobSettings first = settings("results.csv");
  first.stop = &stop;
  run(first);
  // The marker row lets the loop below detect a refused resume that truncated, extended or removed
  // the partial file.
  testing::writeFile(partialPathFor(first.outputPath), std::string(kResultsHeader) + "kept\n");

  // The changes are plain function pointers, so their lambdas cannot capture; the points path is
  // passed in for the one that rewrites the file.
  struct Change {
    const char* what;
    void (*apply)(JobSettings&, const std::string& points);
    const char* reason;
  };
  // The points case must stay last: it overwrites the shared input, and a case after it would run
  // against the altered file.
  const Change changes[] = {
      {"precision", [](JobSettings& s, const std::string&) { s.precision = Precision{9}; },
       "it was started with precision 6, this run has precision 9"},
      {"engine", [](JobSettings& s, const std::string&) { s.engine = Engine::kReference; },
       "it was started with engine fast, this run has engine reference"},
      {"shard",
       [](JobSettings& s, const std::string&) {
         s.shard = Shard{1, 2};
       },
       "it was started with shard 1/1, this run has shard 1/2"},
      {"coords", [](JobSettings& s, const std::string&) { s.mapCoordinates = true; },
       "it was started with answer csv, this run has answer csv coords map"},
      {"prices", [](JobSettings& s, const std::string&) { s.prices = StepPrices::fromAxis(1, 3, 2000); },
       "it was started with prices 1,2.8284271247461903,1599.9999999999998, this run has prices 1,3,2000"},
      {"points", [](JobSettings&, const std::string& points) { testing::writeFile(points, "x,y,t\n0,0,45\n"); },
       "the points file has changed since it was interrupted"},
  };
  for (const Change& change : changes) {
    // Settings are rebuilt for each case, so only one option differs from the interrupted run and
    // the reason can name just that one.
    JobSettings again = settings("results.csv");
    again.resume = true;
    change.apply(again, points_);
    try {
      run(again);
      ADD_FAILURE() << change.what << ": resumed";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(change.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::readFile(partialPathFor(first.outputPath)), std::string(kResultsHeader) + "kept\n");
  }
}

// The fields of each row of a results file, header left out.
std::vector<std::vector<std::string>> rowsOf(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    // Splits on bare commas with no quoting, and a trailing empty field is lost: "1,2," gives two
    // fields.
    for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST_F(JobTest, MapCoordinatesOfAPointsFileAreTheCellCentres) {
  const std::string whole = wholeRun();
  JobSettings s = settings("map.csv");
  s.mapCoordinates = true;
  run(s);
  const std::string text = testing::readFile(s.outputPath);
  EXPECT_TRUE(text.starts_with(kResultsHeader));
  const auto cells = rowsOf(whole);
  const auto map = rowsOf(text);
  ASSERT_EQ(map.size(), cells.size());
  // Guards against a comparison that passes because there are hardly any rows to compare.
  ASSERT_GT(map.size(), 100u);
  const auto centre = [](const std::string& index) {
    // A cell's centre lies half a unit past its index, so index 3 becomes "3.5". to_chars writes
    // the shortest digits that read back as the same value.
    const double value = std::stoi(index) + 0.5;
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  for (std::size_t r = 0; r < map.size(); ++r) {
    ASSERT_EQ(map[r].size(), 6u) << r;
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(map[r][c], centre(cells[r][c])) << "row " << r;
    EXPECT_EQ(map[r][4], cells[r][4]) << "row " << r;  // cost and distance as before
    EXPECT_EQ(map[r][5], cells[r][5]) << "row " << r;
  }
}

TEST_F(JobTest, VerifyPartialKeepsOnlyTheBlocksThatMatchTheirRecords) {
  const std::string output = dir_.file("r.csv");
  const RunIdentity identity{7, "fast", 6, "1/1", 2};
  {
    // The inner scope destroys the journal before its state is loaded. It records two blocks, of 4
    // and 5 bytes, and the cases below are built from those texts.
    RunJournal journal(output, identity);
    journal.append(journal.recordFor("a\nb\n"));
    journal.append(journal.recordFor("cc\nd\n"));
  }
  const SavedState saved = loadRunState(output);
  ASSERT_EQ(saved.status, SavedState::Status::kFound);
  ASSERT_EQ(saved.blocks.size(), 2u);
  const std::string header(kResultsHeader);
  const DenseGrid grid(parsePointsText("h\n0,0,0\n1,0,0\n", "p.csv"));
  AnswerPlan plan;
  plan.sources = plan.targets = {0, 1};
  const AnswerText answer(grid, plan);
  struct Case {
    const char* what;
    std::string partial;
    std::size_t maxBlocks;
    std::size_t blocks;  // expected to verify
  };
  // Blocks count only as an unbroken run from the start: a bad first block gives 0 even when the
  // second block's text is intact further on. maxBlocks caps the count, so two good blocks with a
  // limit of 1 give 1.
  const Case cases[] = {
      {"intact, with a torn row after", header + "a\nb\ncc\nd\ne,", 5, 2},
      {"stopped at the range's end", header + "a\nb\ncc\nd\n", 1, 1},
      {"a changed byte in the second block", header + "a\nb\ncx\nd\n", 5, 1},
      {"a newline removed from the first block", header + "ab\ncc\nd\n", 5, 0},
      {"cut inside the second block", header + "a\nb\ncc\n", 5, 1},
      {"swapped blocks", header + "cc\nd\na\nb\n", 5, 0},
  };
  for (const Case& c : cases) {
    testing::writeFile(partialPathFor(output), c.partial);
    const std::optional<PartialExtent> extent = verifyPartial(output, saved, answer, c.maxBlocks);
    ASSERT_TRUE(extent) << c.what;
    EXPECT_EQ(extent->blocks, c.blocks) << c.what;
    // Indexed by verified blocks: the header alone, then 4 bytes more, then 9. The torn "e," lies
    // past header + 9 and is left out of the extent.
    const std::uint64_t lengths[] = {header.size(), header.size() + 4, header.size() + 9};
    EXPECT_EQ(extent->bytes, lengths[c.blocks]) << c.what;
  }
  testing::writeFile(partialPathFor(output), "garbage\n");
  // Without the results header there is no extent at all, which differs from a good header
  // followed by zero matching blocks.
  EXPECT_FALSE(verifyPartial(output, saved, answer, 5));
  // Records of another run's identity do not vouch for these bytes.
  SavedState foreign = saved;
  // The block text and its record still agree; only the identity differs, and that alone brings
  // the count to 0.
  foreign.identity.pointsHash = 8;
  testing::writeFile(partialPathFor(output), header + "a\nb\n");
  EXPECT_EQ(verifyPartial(output, foreign, answer, 5)->blocks, 0u);
}

}  // namespace
}  // namespace quorvane
