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
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

const RunIdentity kIdentity{0xabc, "fast", 6, "2/3", 5};

// `text` with `length` bytes at `at` replaced by `with`.
std::string spliced(std::string text, std::size_t at, std::size_t length, const std::string& with) {
  text.erase(at, length);
  text.insert(at, with);
  return text;
}

std::string stateWithTwoBlocks(const std::string& output) {
  {
    RunJournal journal(output, kIdentity);
    journal.append(journal.recordFor("first block\n"));
    journal.append(journal.recordFor("second\n"));
  }
  return testing::readFile(resumeStatePathFor(output));
}

TEST(RunState, ReadsBackTheIdentityAndTheBlocks) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  stateWithTwoBlocks(output);
  const SavedState state = loadRunState(output);
  ASSERT_EQ(state.status, SavedState::Status::kFound);
  EXPECT_EQ(state.identity, kIdentity);
  ASSERT_EQ(state.blocks.size(), 2u);
  EXPECT_EQ(state.blocks[0].length, 12u);
  EXPECT_NE(state.blocks[0].hash, state.blocks[1].hash);
  EXPECT_EQ(loadRunState(dir.file("other.csv")).status, SavedState::Status::kNone);
}

TEST(RunState, DamageIsReportedAndATornLastRecordIsDropped) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  const std::string text = stateWithTwoBlocks(output);
  const std::size_t identityEnd = text.find("block 0");
  const std::size_t lastRecord = text.find("block 1");
  const std::string older = spliced(text, 0, text.find('\n'), "quorvane-run 1");
  using Status = SavedState::Status;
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
      for (;; ++written) recorded.writeBlock(block);
    } catch (const OutputError& e) {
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
  AnswerPlan plan;
  plan.sources = {0};
  for (std::size_t j = 0; j < 1000; ++j) plan.targets.push_back(j);
  const AnswerText answer(grid, plan);
  EXPECT_EQ(verifyPartial(output, state, answer, 10)->blocks, 3u);
}

}  // namespace
}  // namespace quorvane
