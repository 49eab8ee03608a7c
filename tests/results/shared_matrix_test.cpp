// The shared matrix file: rows from several writers at their places, the
// record of complete rows that survives a reopen, and the one move into
// place by whichever writer completes it.
#include "results/shared_matrix.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;

SharedMatrix::Layout layoutOf(std::string identity = "job A\n") { return {"HEAD", 3, 4, std::move(identity)}; }

TEST(SharedMatrix, TwoWritersMakeTheWholeFileAndOnlyTheLastMovesIt) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  SharedMatrix first(path, layoutOf(), "matrix");
  SharedMatrix second(path, layoutOf(), "matrix");
  first.writeRow(0, "aaa");
  first.writeRow(1, "bbb");
  first.markComplete(0, 1);
  first.markComplete(1, 2);
  EXPECT_EQ(first.finish([] {}).finish, SharedMatrix::Finish::kIncomplete);

  second.writeRow(2, "ccc");
  second.writeRow(3, "ddd");
  second.markComplete(2, 3);
  second.markComplete(3, 4);
  int companions = 0;
  const SharedMatrix::FinishOutcome done = second.finish([&] { ++companions; });
  EXPECT_EQ(done.finish, SharedMatrix::Finish::kMoved);
  EXPECT_EQ(companions, 1);
  EXPECT_EQ(readFile(path), "HEADaaabbbcccddd");
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.npy.partial")));

  EXPECT_EQ(first.finish([&] { ++companions; }).finish, SharedMatrix::Finish::kMovedByAnother);
  EXPECT_EQ(companions, 1);
}

TEST(SharedMatrix, RecordedRowsSurviveAReopenAndForgottenOnesDoNot) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  {
    SharedMatrix matrix(path, layoutOf(), "matrix");
    matrix.writeRow(1, "bbb");
    matrix.markComplete(1, 7);
    matrix.writeRow(2, "ccc");
    matrix.markComplete(2, 8);
    matrix.recordCompleted();
    matrix.writeRow(3, "ddd");
    matrix.markComplete(3, 9);  // never recorded: the writer stops here
  }
  SharedMatrix reopened(path, layoutOf(), "matrix");
  EXPECT_EQ(reopened.recordedIdentity(), "job A\n");
  const bool expected[] = {false, true, true, false};
  for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(reopened.rowComplete(row), expected[row]) << row;
  reopened.forgetRows(2, 3);
  const SharedMatrix again(path, layoutOf(), "matrix");
  EXPECT_TRUE(again.rowComplete(1));
  EXPECT_FALSE(again.rowComplete(2));
}

TEST(SharedMatrix, AnotherLayoutOrADamagedRecordIsRefusedAndLeftAlone) {
  const TempDir dir;
  const std::string path = dir.file("m.npy");
  { const SharedMatrix matrix(path, layoutOf(), "matrix"); }
  const std::string made = readFile(dir.file("m.npy.partial"));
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
      {"magic changed", made.substr(0, 17) + "X" + made.substr(18), layoutOf(), "has a damaged record"},
  };
  for (const Case& c : cases) {
    testing::writeFile(dir.file("m.npy.partial"), c.bytes);
    try {
      const SharedMatrix matrix(path, c.layout, "matrix");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const OutputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(readFile(dir.file("m.npy.partial")), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
