// The run state: read back whole or reported damaged, and kept in step with
// the partial file when a write fails.
#include <gtest/gtest.h>

#include <string>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "main/recorded_results.hpp"
#include "main/resume.hpp"
#include "results/answer_blocks.hpp"
#include "results/output_error.hpp"
#include "results/results_file.hpp"
#include "support/file_size_limit.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

// The identity most of these tests start from. It names no prices, so it stands for a run at the
// standard ones.
const RunIdentity kIdentity{0xabc, "fast", 6, "2/3", 5};
// Differs from kIdentity in the text only by its prices: "csv" is what an identity has when no
// form is named, which is why the price test can expect this text to be the standard one plus a
// single line.
const RunIdentity kPricedIdentity{0xabc, "fast", 6, "2/3", 5, "csv", StepPrices::fromAxis(1, 3, 2000)};

// `text` with `length` bytes at `at` replaced by `with`.
std::string spliced(std::string text, std::size_t at, std::size_t length, const std::string& with) {
  // The replacement may be shorter or longer than what it replaces, and the bytes after it move
  // accordingly. An empty `with` is a plain removal.
  text.erase(at, length);
  text.insert(at, with);
  return text;
}

// Writes a state of two records, 12 and 7 bytes long as blocks, and returns the bytes of the state
// file. Tests cut and splice these bytes, then write them back to the same path to imitate damage.
std::string stateWithTwoBlocks(const std::string& output, const RunIdentity& identity = kIdentity) {
  {
    // The inner scope ends the journal before the file is read, so the text returned is what a
    // finished writer leaves behind.
    RunJournal journal(output, identity);
    journal.append(journal.recordFor("first block\n"));
    journal.append(journal.recordFor("second\n"));
  }
  return testing::readFile(resumeStatePathFor(output));
}

TEST(RunState, ReadsBackTheIdentityAndTheBlocks) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  // Both identities go to the same output, so the second pass also checks that a new journal
  // replaces the state already there. Appending to it would give four blocks or the first
  // identity.
  for (const RunIdentity& identity : {kIdentity, kPricedIdentity}) {
    stateWithTwoBlocks(output, identity);
    const SavedState state = loadRunState(output);
    ASSERT_EQ(state.status, SavedState::Status::kFound);
    EXPECT_EQ(state.identity, identity);
    ASSERT_EQ(state.blocks.size(), 2u);
    EXPECT_EQ(state.blocks[0].length, 12u);
    EXPECT_NE(state.blocks[0].hash, state.blocks[1].hash);
  }
  // An output without a state file is a fresh start, which callers must be able to tell from a
  // damaged state.
  EXPECT_EQ(loadRunState(dir.file("other.csv")).status, SavedState::Status::kNone);
}

// A run at the standard prices keeps the identity it had before prices
// could be chosen; chosen prices add a line, which a resume compares.
TEST(RunState, ChosenPricesAreALineOfTheirOwn) {
  const std::string standard = kIdentity.text();
  EXPECT_EQ(testing::lineCount(standard), RunIdentity::kLines);
  EXPECT_EQ(standard.find("prices"), std::string::npos);
  EXPECT_EQ(kPricedIdentity.text(), standard + "prices 1,3,2000\n");
  // Standard prices written out in full parse to an identity equal to the one without the line, so
  // the two spellings do not count as different runs.
  EXPECT_EQ(RunIdentity::parse(standard + "prices 1,2.8284271247461903,1599.9999999999998\n"), kIdentity);
  EXPECT_FALSE(RunIdentity::parse(standard + "prices 1,3,5000\n"));
  EXPECT_FALSE(RunIdentity::parse(standard + "prices 1,3\n"));
  EXPECT_FALSE(RunIdentity::parse(kPricedIdentity.text() + "prices 1,3,2000\n"));
  // The standard prices are spelled out here although text() leaves them out, so the message can
  // show both sides.
  EXPECT_EQ(kIdentity.firstDifference(kPricedIdentity),
            "it was started with prices 1,3,2000, this run has prices 1,2.8284271247461903,1599.9999999999998");
  EXPECT_EQ(kPricedIdentity.firstDifference(kPricedIdentity), "");

  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string text = stateWithTwoBlocks(output, kPricedIdentity);
  const std::size_t line = text.find("prices");
  // Takes out the whole line with its newline: for "prices 1,3,2000" that is 16 bytes. What
  // remains would read as a run at the standard prices, so loading it as found would let a resume
  // mix costs of two price sets.
  const std::string withoutPrices = spliced(text, line, text.find('\n', line) + 1 - line, "");
  for (const std::string& damaged : {withoutPrices, spliced(text, line + 7, 1, "2")}) {
    testing::writeFile(resumeStatePathFor(output), damaged);
    EXPECT_EQ(loadRunState(output).status, SavedState::Status::kDamaged) << damaged;
  }
}

// An incomplete last record is what an interrupted append leaves, so it costs one block and the
// rest stays usable. Other damage rejects the state as a whole and yields no blocks.
TEST(RunState, DamageIsReportedAndATornLastRecordIsDropped) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string text = stateWithTwoBlocks(output);
  const std::size_t identityEnd = text.find("block 0");
  const std::size_t lastRecord = text.find("block 1");
  // Swaps just the first line, leaving the identity and both records as they were.
  const std::string older = spliced(text, 0, text.find('\n'), "quorvane-run 1");
  using Status = SavedState::Status;
  // The offsets keep each damaged text close to a good one: "fast" becomes "last" at the same
  // length, offset 6 past "block 1" is its digit, giving "block 7", and the byte before "block 0"
  // is the newline that ends the line above it.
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

// With a limit of 350 KiB, the header and three blocks of 100 KiB fit and the fourth fails. Part
// of that block may already be in the file by then, so the exact comparison below also checks that
// it was cut off again.
TEST(RecordedResults, AFailedWriteLeavesThePartialAndTheStateAgreeing) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string block(100 * 1024, 'x');
  std::size_t written = 0;
  {
    ResultsFile results(output);
    // Enough points for rows of 100 KiB per block.
    RunJournal journal(output, RunIdentity{0xabc, "fast", 6, "1/1", 1000});
    RecordedResults recorded(results, journal, 0);
    const testing::ScopedFileSizeLimit limit(350 * 1024);
    try {
      // The count goes up after writeBlock returns, so the block that throws is not counted and
      // `written` can be compared with the blocks recorded.
      for (;; ++written) recorded.writeBlock(block);
    } catch (const OutputError& e) {
      // The system's own text for exceeding a file size limit, which shows that the limit caused
      // the failure and not something else.
      EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
      recorded.keep();
    }
    EXPECT_EQ(recorded.blocks(), written);
  }
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(testing::readFile(partialPathFor(output)), std::string(kResultsHeader) + block + block + block);
  const SavedState state = loadRunState(output);
  ASSERT_EQ(state.status, SavedState::Status::kFound);
  EXPECT_EQ(state.blocks.size(), 3u);
  // An answer with rows to 1000 points, so that blocks of 100 KiB are possible.
  std::string points = "x,y,t\n";
  for (int x = 0; x < 1000; ++x) points += std::to_string(x) + ",0,0\n";
  const DenseGrid grid(parsePointsText(points, "p.csv"));
  // One source against all 1000 points gives 1000 rows to a block, about 102 bytes a row for 100
  // KiB. The answer has to allow blocks that long for the check of the partial file to accept
  // them.
  AnswerPlan plan;
  plan.sources = {0};
  for (std::size_t j = 0; j < 1000; ++j) plan.targets.push_back(j);
  const AnswerText answer(grid, plan);
  EXPECT_EQ(verifyPartial(output, state, answer, 10)->blocks, 3u);
}

}  // namespace
}  // namespace quorvane
