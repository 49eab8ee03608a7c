// The run state: read back whole or reported damaged, and kept in step with
// the partial file when a write fails.
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "results/answer_blocks.hpp"
#include "results/results_file.hpp"
#include "run/recorded_results.hpp"
#include "run/resume.hpp"
#include "support/file_size_limit.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Tests the record that lets a stopped run be resumed: an identity of the run followed by one
// record for each finished block of rows. The first tests write a state with RunJournal, alter its
// text and expect loadRunState to tell whole, torn and damaged files apart. The later ones drive
// RecordedResults, which writes rows through a ResultsFile and records them in a RunJournal, and
// compare the partial file with the state. The rule behind them is that a recorded block must
// already have its rows in the partial file.
const RunIdentity kIdentity{0xabc, "fast", 6, "2/3", 5};
// Gives the same text as kIdentity plus a line for the prices, so comparing the two isolates what
// chosen prices change.
const RunIdentity kPricedIdentity{0xabc, "fast", 6, "2/3", 5, "csv", StepPrices::fromAxis(1, 3, 2000)};

// `text` with `length` bytes at `at` replaced by `with`.
std::string spliced(std::string text, std::size_t at, std::size_t length, const std::string& with) {
  // `at` is usually the result of a find; if that found nothing, erase throws std::out_of_range,
  // so a case cannot quietly run on unaltered text. An empty `with` simply deletes.
  text.erase(at, length);
  text.insert(at, with);
  return text;
}

// Returns the bytes of the state file. The inner scope ends the journal before the file is read,
// so the text is what a finished journal leaves behind.
std::string stateWithTwoBlocks(const std::string& output, const RunIdentity& identity = kIdentity) {
  {
    RunJournal journal(output, identity);
    journal.append(journal.recordFor("first block\n"));
    journal.append(journal.recordFor("second\n"));
  }
  return testing::readFile(resumeStatePathFor(output));
}

TEST(RunState, ReadsBackTheIdentityAndTheBlocks) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  // Both rounds use the same output path. Finding two blocks in the second round, not four, shows
  // that a new journal starts the state afresh.
  for (const RunIdentity& identity : {kIdentity, kPricedIdentity}) {
    stateWithTwoBlocks(output, identity);
    const SavedState state = loadRunState(output);
    ASSERT_EQ(state.status, SavedState::Status::kFound);
    EXPECT_EQ(state.identity, identity);
    ASSERT_EQ(state.blocks.size(), 2u);
    // The record holds the block's length in bytes: "first block" and its newline make 12.
    EXPECT_EQ(state.blocks[0].length, 12u);
    EXPECT_NE(state.blocks[0].hash, state.blocks[1].hash);
  }
  // A state file that does not exist is kNone, which is distinct from one that exists but is
  // empty; that one counts as damaged.
  EXPECT_EQ(loadRunState(dir.file("other.csv")).status, SavedState::Status::kNone);
}

// A run at the standard prices keeps the identity it had before prices
// could be chosen; chosen prices add a line, which a resume compares.
TEST(RunState, ChosenPricesAreALineOfTheirOwn) {
  const std::string standard = kIdentity.text();
  EXPECT_EQ(testing::lineCount(standard), RunIdentity::kLines);
  EXPECT_EQ(standard.find("prices"), std::string::npos);
  EXPECT_EQ(kPricedIdentity.text(), standard + "prices 1,3,2000\n");
  // Standard prices spelled out parse to the same identity as no prices line at all.
  EXPECT_EQ(RunIdentity::parse(standard + "prices 1,2.8284271247461903,1599.9999999999998\n"), kIdentity);
  EXPECT_FALSE(RunIdentity::parse(standard + "prices 1,3,0\n"));
  // Prices far from 1 are written as plain decimals, which read back.
  const RunIdentity tiny{0xabc, "fast", 6, "2/3", 5, "csv", StepPrices::fromAxis(1e-7, 0.028, 1e20)};
  EXPECT_EQ(tiny.text(), standard + "prices 0.0000001,0.028,100000000000000000000\n");
  EXPECT_EQ(RunIdentity::parse(tiny.text()), tiny);
  // Two numbers instead of three are refused, and so is a second prices line, even one that
  // repeats the first.
  EXPECT_FALSE(RunIdentity::parse(standard + "prices 1,3\n"));
  EXPECT_FALSE(RunIdentity::parse(kPricedIdentity.text() + "prices 1,3,2000\n"));
  // The argument is the saved run and the object is the present one; swapping them would swap the
  // two halves of the message. The standard prices are named here although the identity's text
  // leaves them out.
  EXPECT_EQ(kIdentity.firstDifference(kPricedIdentity),
            "it was started with prices 1,3,2000, this run has prices 1,2.8284271247461903,1599.9999999999998");
  EXPECT_EQ(kPricedIdentity.firstDifference(kPricedIdentity), "");

  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string text = stateWithTwoBlocks(output, kPricedIdentity);
  const std::size_t line = text.find("prices");
  // The length runs from the start of the prices line through its newline, so the whole line goes
  // and the lines around it stay intact.
  const std::string withoutPrices = spliced(text, line, text.find('\n', line) + 1 - line, "");
  // Both changes leave an identity that would still parse: one at the standard prices, one with
  // 2,3,2000, since "prices " is 7 characters long. They must be reported as damage, or a resume
  // would compare against prices the run never had.
  for (const std::string& damaged : {withoutPrices, spliced(text, line + 7, 1, "2")}) {
    testing::writeFile(resumeStatePathFor(output), damaged);
    EXPECT_EQ(loadRunState(output).status, SavedState::Status::kDamaged) << damaged;
  }
}

TEST(RunState, DamageIsReportedAndATornLastRecordIsDropped) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string text = stateWithTwoBlocks(output);
  const std::size_t identityEnd = text.find("block 0");
  const std::size_t lastRecord = text.find("block 1");
  const std::string older = spliced(text, 0, text.find('\n'), "quorvane-run 1");
  using Status = SavedState::Status;
  // Only an incomplete end is forgiven: a torn last record is dropped and the blocks before it
  // still count. A fault elsewhere makes the whole state damaged, with no blocks returned. A last
  // record that is complete but misnumbered, 7 in place of 1 (the digit stands 6 bytes after
  // "block 1" begins), is damage too, not a torn record.
  const struct {
    const char* what;
    std::string text;
    Status status;
    std::size_t blocks;
  } cases[] = {
      {"whole", text, Status::kFound, 2},
      {"the last record torn", text.substr(0, text.size() - 3), Status::kFound, 1},
      {"cut after a whole record", text.substr(0, lastRecord), Status::kFound, 1},
      {"cut inside the identity", text.substr(0, 30), Status::kDamaged, 0},
      {"cut before the check line", text.substr(0, text.find("check")), Status::kDamaged, 0},
      {"a changed byte in the identity", spliced(text, text.find("fast"), 1, "l"), Status::kDamaged, 0},
      {"a record out of order", spliced(text, lastRecord + 6, 1, "7"), Status::kDamaged, 0},
      {"a newline removed", spliced(text, identityEnd - 1, 1, ""), Status::kDamaged, 0},
      {"an older version", older, Status::kDamaged, 0},
      {"empty", std::string(), Status::kDamaged, 0},
      {"zeros", std::string(200, '\0'), Status::kDamaged, 0},
  };
  for (const auto& c : cases) {
    testing::writeFile(resumeStatePathFor(output), c.text);
    const SavedState state = loadRunState(output);
    EXPECT_EQ(state.status, c.status) << c.what;
    EXPECT_EQ(state.blocks.size(), c.blocks) << c.what;
  }
}

// An answer with rows to 1000 points, so that blocks of 100 KiB are possible.
const DenseGrid& thousandPoints() {
  // Static, so the grid is parsed once and shared by the calls that follow.
  static const DenseGrid grid = [] {
    std::string points = "x,y,t\n";
    for (int x = 0; x < 1000; ++x) points += std::to_string(x) + ",0,0\n";
    return DenseGrid(parsePointsText(points, "p.csv"));
  }();
  return grid;
}

// Checks the recorded blocks against the partial file by way of verifyPartial and returns how many
// it accepts. The plan has one source and all 1000 points as targets.
std::size_t blocksVerified(const std::string& output, const SavedState& state) {
  AnswerPlan plan;
  plan.sources = {0};
  for (std::size_t j = 0; j < 1000; ++j) plan.targets.push_back(j);
  const AnswerText answer(thousandPoints(), plan);
  return verifyPartial(output, state, answer, 100)->blocks;
}

// Blocks of 100 KiB until `blocks` are written or a write fails under
// `fileLimit`, then keep(): the partial file must hold exactly the blocks the
// state records, and every block of a run that stopped cleanly.
TEST(RecordedResults, KeptPartialAndStateAgree) {
  const std::string block(100 * 1024, 'x');
  const struct {
    const char* what;
    std::size_t blocks;
    // The limits fall between block boundaries. Under 350 KiB three blocks of 100 KiB fit and the
    // fourth does not; under 1100 KiB at least ten fit; under 1500 KiB the header keeps the
    // fifteenth from fitting.
    rlim_t fileLimit;
    bool fails;
  } cases[] = {
      {"a stop before the first batch is recorded", 3, RLIM_INFINITY, false},
      {"a stop after some batches", 25, RLIM_INFINITY, false},
      {"a write failing in the first batch", 30, 350 * 1024, true},
      {"a write failing as the first batch is recorded", 30, 1100 * 1024, true},
      {"a write failing after a recorded batch", 30, 1500 * 1024, true},
  };
  for (const auto& c : cases) {
    const testing::TempDir dir;
    const std::string output = dir.file("r.csv");
    std::size_t written = 0;
    std::size_t recordedBlocks = 0;
    {
      // This scope closes the files before they are read back below. The limit is declared last
      // and still holds during keep(), so keep() has to bring the files into agreement while they
      // cannot grow past it.
      ResultsFile results(output);
      RunJournal journal(output, RunIdentity{0xabc, "fast", 6, "1/1", 1000});
      RecordedResults recorded(results, journal, 0);
      const testing::ScopedFileSizeLimit limit(c.fileLimit);
      try {
        // `written` goes up only after writeBlock returns, so the block whose write throws is not
        // counted.
        for (; written < c.blocks; ++written) recorded.writeBlock(block);
      } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << c.what << ": " << e.what();
      }
      // Called after a clean stop and after a failed write alike; the count is taken afterwards
      // because keep() may change it.
      recorded.keep();
      recordedBlocks = recorded.blocks();
    }
    EXPECT_EQ(written < c.blocks, c.fails) << c.what;
    if (!c.fails) {
      // Even three blocks, too few for a batch to have been recorded, must all be on record after
      // a clean stop.
      EXPECT_EQ(recordedBlocks, written) << c.what;
    }
    EXPECT_LE(recordedBlocks, written) << c.what;
    std::string expected(kResultsHeader);
    for (std::size_t k = 0; k < recordedBlocks; ++k) expected += block;
    // An exact comparison: rows left over from a block that was not recorded would fail it just as
    // missing rows would.
    EXPECT_EQ(testing::readFile(partialPathFor(output)), expected) << c.what;
    const SavedState state = loadRunState(output);
    ASSERT_EQ(state.status, SavedState::Status::kFound) << c.what;
    EXPECT_EQ(state.blocks.size(), recordedBlocks) << c.what;
    EXPECT_EQ(blocksVerified(output, state), recordedBlocks) << c.what;
  }
}

// While a run goes on, with no chance to tidy up (a crash), the state never
// vouches for a block whose rows are not yet in the partial file.
TEST(RecordedResults, NoRecordRunsAheadOfItsRows) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  // Small enough that many writes pass between two batches, so the loop also looks at moments when
  // rows are written but not yet recorded.
  const std::string block(30 * 1024, 'y');
  ResultsFile results(output);
  RunJournal journal(output, RunIdentity{0xabc, "fast", 6, "1/1", 1000});
  RecordedResults recorded(results, journal, 0);
  std::size_t mostRecorded = 0;
  for (std::size_t written = 1; written <= 80; ++written) {
    recorded.writeBlock(block);
    const SavedState state = loadRunState(output);
    ASSERT_EQ(state.status, SavedState::Status::kFound);
    // Read while the results file is still open and without keep(), so rows still held in memory
    // do not count.
    const std::size_t onDisk = testing::readFile(partialPathFor(output)).size();
    // The header waits in the buffer with the first blocks.
    const std::size_t vouched = state.blocks.empty() ? 0 : kResultsHeader.size() + state.blocks.size() * block.size();
    // Ten recorded blocks, for example, vouch for the header and 307200 bytes. More on disk than
    // that is fine; less would mean a record without its rows.
    EXPECT_LE(vouched, onDisk) << "after block " << written;
    EXPECT_EQ(state.blocks.size(), recorded.blocks());
    mostRecorded = state.blocks.size();
  }
  // Without this the test could pass with nothing ever recorded, as zero blocks vouch for zero
  // bytes.
  EXPECT_GT(mostRecorded, 0u);  // the batches were recorded as the run went on
}

}  // namespace
}  // namespace quorvane
