// The results file appears whole or not at all, and failures name the file.
#include "results/results_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

TEST(WriteResultsToCsv, HeaderNamesAllSixColumnsThenOneRowPerPair) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  // The costs and distances go through six-digit formatting: -1.0 becomes -1 and
  // 7.0710678118654755 becomes 7.07107.
  writeResultsToCSV({{{0, 0}, {5, 5}, -1.0, 7.0710678118654755}, {{3, 4}, {3, 4}, 0.0, 0.0}}, path);
  EXPECT_EQ(testing::readFile(path), "x1,y1,x2,y2,cost,distance\n0,0,5,5,-1,7.07107\n3,4,3,4,0,0\n");
  // After a successful write the partial name must be free again, because the file was moved from
  // it to the final one.
  EXPECT_FALSE(std::filesystem::exists(partialPathFor(path)));
}

TEST(WriteResultsToCsv, EmptyListGivesHeaderOnly) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  // An empty list is a valid result, and the header still has to appear so that readers find the
  // columns.
  writeResultsToCSV({}, path);
  EXPECT_EQ(testing::readFile(path), "x1,y1,x2,y2,cost,distance\n");
}

TEST(ResultsFile, PreviousFileSurvivesUntilCommit) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  testing::writeFile(path, "old results\n");
  {
    // Rows go to the partial file beside the target, which is why the old results can be read
    // unchanged while this object is open. Its destructor, reached without a commit, removes the
    // partial.
    ResultsFile file(path);
    file.write("1,2,3,4,5,6\n");
    EXPECT_EQ(testing::readFile(path), "old results\n");
    // Abandoned without commit, as when a run fails part way.
  }
  EXPECT_EQ(testing::readFile(path), "old results\n");
  EXPECT_FALSE(std::filesystem::exists(partialPathFor(path)));
}

TEST(ResultsFile, UncreatableFileIsReportedWithItsName) {
  testing::TempDir dir;
  const std::string path = dir.file("no-such-dir/results.csv");
  try {
    ResultsFile file(path);
    FAIL();
  } catch (const OutputError& e) {
    // The missing folder stops the partial from being created, so the error gives the target the
    // user asked for, the name actually opened, and the system's reason.
    EXPECT_EQ(std::string(e.what()),
              "cannot create results file \"" + path + "\" (via \"" + path + ".partial\"): No such file or directory");
  }
}

TEST(ResultsFile, FailedRenameLeavesTheTargetAlone) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  // The nested folder keeps the target non-empty, so a rename cannot put a regular file in its
  // place.
  std::filesystem::create_directories(path + "/keep");  // a directory cannot be replaced by a file
  ResultsFile file(path);
  file.write("row\n");
  EXPECT_THROW(file.commit(), OutputError);
  EXPECT_TRUE(std::filesystem::is_directory(path + "/keep"));
}

TEST(ResultsFile, AWriteTheFileSystemRefusesIsAnErrorWithItsReason) {
  // A file-size limit fails the write as a full disk does.
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  try {
    // The limit is 1 MiB and the write 4 MiB, so it cannot fit. Whether the failure surfaces in
    // write or in commit depends on buffering, and both calls are inside the try.
    const testing::ScopedFileSizeLimit limit(std::size_t{1} << 20);
    ResultsFile file(path);
    file.write(std::string(std::size_t{4} << 20, 'x'));
    file.commit();
    FAIL();
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ResultsFile, ALinkPlantedAtThePartialNameIsRefusedAndItsTargetKept) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  testing::writeFile(dir.file("victim.txt"), "precious\n");
  std::filesystem::create_symlink(dir.file("victim.txt"), partialPathFor(path));
  // Opening the partial through the link would truncate victim.txt, so the constructor has to
  // throw before any byte is written.
  EXPECT_THROW(ResultsFile file(path), OutputError);
  EXPECT_EQ(testing::readFile(dir.file("victim.txt")), "precious\n");
  // The link was not made by this object, so the failed constructor must leave it in place.
  EXPECT_TRUE(std::filesystem::is_symlink(partialPathFor(path)));
}

TEST(ResultsFile, KeepPartialCutsBackToTheCompleteBytes) {
  testing::TempDir dir;
  const std::string path = dir.file("results.csv");
  {
    ResultsFile file(path);
    file.write("1,2,3,4,5,6\n");
    file.flush();
    // Taken after the flush and before the torn row, this size marks the end of the last whole
    // row. It includes the header, which the test never writes itself.
    const std::uint64_t complete = file.size();
    file.write("7,8,");  // a row torn by a failed write
    // Cuts off the four bytes of the torn row and keeps the file when the object goes, where an
    // uncommitted one would otherwise be removed.
    file.keepPartial(complete);
  }
  EXPECT_EQ(testing::readFile(partialPathFor(path)), std::string(kResultsHeader) + "1,2,3,4,5,6\n");
}

}  // namespace
}  // namespace quorvane
