// The shared matrix file: rows from several writers at their places, the
// record of complete rows that survives a reopen and never passes damage off
// as a complete row, and the one checked move into place by whichever writer
// completes it last.
#include "results/shared_matrix.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;

SharedMatrix::Layout layoutOf(std::string identity = "job A\n") { return {"HEAD", 3, 4, std::move(identity)}; }

// The offset of row `row`'s slot in a partial of layoutOf(): after the header
// and four rows of three bytes, 26 bytes a slot.
constexpr std::size_t slotAt(std::size_t row) { return 4 + 12 + row * 26; }

// A partial of layoutOf() with every row written and recorded.
void writeWhole(const std::string& path) {
  SharedMatrix matrix(path, layoutOf(), "matrix");
  for (std::size_t row = 0; row < 4; ++row) matrix.writeRow(row, std::string(3, static_cast<char>('a' + row)));
  matrix.recordCompleted();
}

std::string refusal(const std::string& path, const SharedMatrix::Layout& layout) {
  try {
    const SharedMatrix matrix(path, layout, "matrix");
  } catch (const OutputError& e) {
    return e.what();
  }
  return {};
}

TEST(SharedMatrix, TwoWritersMakeTheWholeFileAndOnlyTheLastMovesIt) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  SharedMatrix first(path, layoutOf(), "matrix");
  SharedMatrix second(path, layoutOf(), "matrix");
  first.writeRow(0, "aaa");
  first.writeRow(1, "bbb");
  const SharedMatrix::FinishOutcome early = first.finish([] {});
  EXPECT_EQ(early.finish, SharedMatrix::Finish::kInUse);
  EXPECT_EQ(early.rowsComplete, 2u);

  second.writeRow(2, "ccc");
  second.writeRow(3, "ddd");
  int companions = 0;
  const SharedMatrix::FinishOutcome done = second.finish([&] { ++companions; });
  EXPECT_EQ(done.finish, SharedMatrix::Finish::kMoved);
  EXPECT_EQ(companions, 1);
  EXPECT_EQ(readFile(path), "HEADaaabbbcccddd");
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.npy.partial")));

  EXPECT_EQ(first.finish([&] { ++companions; }).finish, SharedMatrix::Finish::kMovedByAnother);
  EXPECT_EQ(companions, 1);
}

TEST(SharedMatrix, AWriterAloneWithRowsMissingLeavesThePartial) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  SharedMatrix matrix(path, layoutOf(), "matrix");
  matrix.writeRow(3, "ddd");
  const SharedMatrix::FinishOutcome outcome = matrix.finish([] { FAIL() << "companions before the move"; });
  EXPECT_EQ(outcome.finish, SharedMatrix::Finish::kIncomplete);
  EXPECT_EQ(outcome.rowsComplete, 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A run that joined the partial holds it open: the run that finishes first
// must not move it into place under that run's feet, or the late run's rows
// would land in the published matrix.
TEST(SharedMatrix, ALateWriterKeepsTheMatrixFromBeingMovedUntilItFinishes) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  SharedMatrix first(path, layoutOf(), "matrix");
  for (std::size_t row = 0; row < 4; ++row) first.writeRow(row, std::string(3, static_cast<char>('a' + row)));
  SharedMatrix late(path, layoutOf(), "matrix");
  EXPECT_EQ(first.finish([] {}).finish, SharedMatrix::Finish::kInUse);
  EXPECT_FALSE(std::filesystem::exists(path));
  late.writeRow(1, "bbb");
  EXPECT_EQ(late.finish([] {}).finish, SharedMatrix::Finish::kMoved);
  EXPECT_EQ(readFile(path), "HEADaaabbbcccddd");
}

TEST(SharedMatrix, RecordedRowsSurviveAReopenAndForgottenOnesDoNot) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  {
    SharedMatrix matrix(path, layoutOf(), "matrix");
    matrix.writeRow(1, "bbb");
    matrix.writeRow(2, "ccc");
    matrix.recordCompleted();
    matrix.writeRow(3, "ddd");  // never recorded: the writer stops here
  }
  SharedMatrix reopened(path, layoutOf(), "matrix");
  EXPECT_EQ(reopened.recordedIdentity(), "job A\n");
  const bool expected[] = {false, true, true, false};
  for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(reopened.rowComplete(row), expected[row]) << row;
  EXPECT_EQ(reopened.verifiedRowsFrom(1, 3), 2u);
  reopened.forgetRows(2, 3);
  const SharedMatrix again(path, layoutOf(), "matrix");
  EXPECT_TRUE(again.rowComplete(1));
  EXPECT_FALSE(again.rowComplete(2));
}

// One damaged byte, or a slot moved, never reads as a complete row: the row
// is written again, and the run that would move the matrix reports it.
TEST(SharedMatrix, ADamagedSlotIsNeverReadAsACompleteRow) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  const std::string partial = dir.file("m.npy.partial");
  {
    SharedMatrix matrix(path, layoutOf(), "matrix");
    for (std::size_t row = 1; row < 4; ++row) matrix.writeRow(row, std::string(3, static_cast<char>('a' + row)));
    matrix.recordCompleted();
  }
  const std::string made = readFile(partial);
  const auto changed = [&](std::size_t at, char to) {
    std::string bytes = made;
    bytes[at] = to;
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    std::size_t row;
  } cases[] = {
      {"a dot of an incomplete slot", changed(slotAt(0) + 3, 'a'), 0},
      {"a digit of a checksum", changed(slotAt(2) + 5, made[slotAt(2) + 5] == '0' ? '1' : '0'), 2},
      {"a digit of a slot's check", changed(slotAt(1) + 20, made[slotAt(1) + 20] == '0' ? '1' : '0'), 1},
      {"a slot's newline", changed(slotAt(3) + 25, ' '), 3},
      {"a slot at another row's place", made.substr(0, slotAt(0)) + made.substr(slotAt(1), 26) + made.substr(slotAt(1)),
       0},
  };
  for (const auto& c : cases) {
    testing::writeFile(partial, c.bytes);
    {
      const SharedMatrix matrix(path, layoutOf(), "matrix");
      EXPECT_FALSE(matrix.rowComplete(c.row)) << c.what;
    }
    SharedMatrix finisher(path, layoutOf(), "matrix");
    const SharedMatrix::FinishOutcome outcome = finisher.finish([] {});
    EXPECT_EQ(outcome.finish, SharedMatrix::Finish::kDamaged) << c.what;
    EXPECT_EQ(outcome.damagedRows, std::vector<std::size_t>{c.row}) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
}

// A row whose bytes changed after they were recorded is caught by a resume
// (which keeps the rows before it) and by the run that would move the
// matrix, which marks it to be written again instead.
TEST(SharedMatrix, ARowThatFailsItsChecksumIsKeptOutOfTheMatrix) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  const std::string partial = dir.file("m.npy.partial");
  writeWhole(path);
  std::string bytes = readFile(partial);
  bytes[4 + 2 * 3 + 1] = 'X';  // in row 2
  testing::writeFile(partial, bytes);

  SharedMatrix resumed(path, layoutOf(), "matrix");
  EXPECT_EQ(resumed.verifiedRowsFrom(0, 4), 2u);
  EXPECT_EQ(resumed.verifiedRowsFrom(3, 1), 1u);

  SharedMatrix finisher(path, layoutOf(), "matrix");
  static_cast<void>(resumed.finish([] {}));  // gives way to the finisher
  const SharedMatrix::FinishOutcome outcome = finisher.finish([] {});
  EXPECT_EQ(outcome.finish, SharedMatrix::Finish::kDamaged);
  EXPECT_EQ(outcome.damagedRows, std::vector<std::size_t>{2});
  EXPECT_EQ(outcome.rowsComplete, 3u);
  EXPECT_FALSE(std::filesystem::exists(path));

  SharedMatrix mender(path, layoutOf(), "matrix");
  EXPECT_FALSE(mender.rowComplete(2));
  mender.writeRow(2, "ccc");
  EXPECT_EQ(mender.finish([] {}).finish, SharedMatrix::Finish::kMoved);
  EXPECT_EQ(readFile(path), "HEADaaabbbcccddd");
}

// The target is checked before the record is cut off, and a rename that
// fails all the same puts the record back: every row stays complete.
TEST(SharedMatrix, AFailedMoveKeepsEveryRowRecorded) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  writeWhole(path);
  const std::string whole = readFile(dir.file("m.npy.partial"));
  const struct {
    const char* what;
    bool folderFirst;  // else the folder appears while the companions are written
  } cases[] = {{"a folder at the target", true}, {"a folder that appears at the last moment", false}};
  for (const auto& c : cases) {
    if (c.folderFirst) std::filesystem::create_directories(dir.file("m.npy/inside"));
    SharedMatrix matrix(path, layoutOf(), "matrix");
    int companions = 0;
    EXPECT_THROW(matrix.finish([&] {
      ++companions;
      std::filesystem::create_directories(dir.file("m.npy/inside"));
    }),
                 OutputError)
        << c.what;
    EXPECT_EQ(companions, c.folderFirst ? 0 : 1) << c.what;
    EXPECT_EQ(readFile(dir.file("m.npy.partial")), whole) << c.what;
    std::filesystem::remove_all(dir.file("m.npy"));
  }
  SharedMatrix matrix(path, layoutOf(), "matrix");
  EXPECT_EQ(matrix.finish([] {}).finish, SharedMatrix::Finish::kMoved);
  EXPECT_EQ(readFile(path), "HEADaaabbbcccddd");
}

TEST(SharedMatrix, AnotherLayoutOrADamagedHeadIsRefusedAndLeftAlone) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  { const SharedMatrix matrix(path, layoutOf(), "matrix"); }
  const std::string made = readFile(dir.file("m.npy.partial"));
  const std::size_t head = made.find("quorvane-shared-matrix");
  const std::size_t identity = made.find("job A");
  ASSERT_NE(head, std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
    SharedMatrix::Layout layout;
    const char* message;
  };
  const Case cases[] = {
      {"more rows", made, {"HEAD", 3, 5, "job A\n"}, "has a damaged record"},
      {"another shape", made, {"HEAP", 3, 4, "job A\n"}, "holds a matrix of another shape or type"},
      {"record cut short", made.substr(0, made.size() - 5), layoutOf(), "has a damaged record"},
      {"only the header", "HEAD", layoutOf(), "is not a shared matrix of this size"},
      {"record cut off", made.substr(0, 4 + 12), layoutOf(), "has no record of its rows"},
      {"magic changed", made.substr(0, head + 1) + "X" + made.substr(head + 2), layoutOf(), "has a damaged record"},
      {"identity changed", made.substr(0, identity) + "jab" + made.substr(identity + 3), layoutOf(),
       "has a damaged record"},
  };
  for (const Case& c : cases) {
    testing::writeFile(dir.file("m.npy.partial"), c.bytes);
    const std::string message = refusal(path, c.layout);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(readFile(dir.file("m.npy.partial")), c.bytes) << c.what;
  }
}

TEST(SharedMatrix, ItsRecordIsFoundWithoutKnowingTheLayout) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  const std::string partial = dir.file("m.npy.partial");
  EXPECT_EQ(SharedMatrix::recordOf(partial).status, SharedMatrix::Found::Status::kNone);
  {
    SharedMatrix matrix(path, layoutOf(), "matrix");
    matrix.writeRow(1, "bbb");
    matrix.recordCompleted();
  }
  const SharedMatrix::Found found = SharedMatrix::recordOf(partial);
  EXPECT_EQ(found.status, SharedMatrix::Found::Status::kFound);
  EXPECT_EQ(found.identity, "job A\n");
  EXPECT_EQ(found.rows, 4u);
  EXPECT_EQ(found.rowsComplete, 1u);

  std::string damaged = readFile(partial);
  damaged[damaged.find("rows 4") + 5] = '5';
  testing::writeFile(partial, damaged);
  EXPECT_EQ(SharedMatrix::recordOf(partial).status, SharedMatrix::Found::Status::kDamaged);
  testing::writeFile(partial, "HEADaaabbbcccddd");
  EXPECT_EQ(SharedMatrix::recordOf(partial).status, SharedMatrix::Found::Status::kNone);
}

}  // namespace
}  // namespace quorvane
