// Output names refused before work, and one writer per output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

std::string refusal(const std::string& path, const std::vector<std::string>& inputs) {
  try {
    checkOutputTarget(path, inputs, "results file");
  } catch (const OutputError& e) {
    return e.what();
  }
  return {};
}

TEST(CheckOutputTarget, RefusesEveryNameThatIsNotANewOrRegularFile) {
  const testing::TempDir dir;
  const std::string points = dir.file("points.csv");
  testing::writeFile(points, "x,y,t\n");
  std::filesystem::create_directory(dir.file("folder"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(points, dir.file("link.csv"));
  std::filesystem::create_symlink(points, dir.file("out.csv.partial"));
  std::filesystem::create_hard_link(points, dir.file("hard.csv"));
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {"", "no name was given"},
      {points, "is the input"},
      {dir.file("folder/../points.csv"), "is the input"},
      {dir.file("hard.csv"), "is the input"},
      {dir.file("folder"), "it is a directory"},
      {dir.file("fifo"), "it is a FIFO"},
      {"/dev/null", "it is a device"},
      {dir.file("link.csv"), "it is a symbolic link"},
      {dir.file("out.csv"), "out.csv.partial\" is a symbolic link"},
      {dir.file(std::string(240, 'n')), "companion files"},
      {dir.file("missing/out.csv"), "does not exist"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.path, {points});
    EXPECT_NE(message.find(c.says), std::string::npos) << c.path << ": " << message;
  }
  EXPECT_EQ(refusal(dir.file("new.csv"), {points}), "");
  testing::writeFile(dir.file("old.csv"), "old\n");
  EXPECT_EQ(refusal(dir.file("old.csv"), {points}), "");
}

TEST(CheckOutputTarget, ACompanionThatIsTheInputIsRefusedToo) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("r.csv.resume"), "x,y,t\n");
  EXPECT_NE(refusal(dir.file("r.csv"), {dir.file("r.csv.resume")}).find("is the input"), std::string::npos);
}

TEST(OutputLock, ASecondHolderIsRefusedNamingTheFirstAndTheLockGoesWithIt) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  {
    const OutputLock first(output, "results file");
    // flock locks belong to an open file, so a second open in this process
    // meets the first lock as another process would.
    try {
      const OutputLock second(output, "results file");
      FAIL() << "locked twice";
    } catch (const OutputError& e) {
      EXPECT_NE(std::string(e.what()).find("process " + std::to_string(getpid())), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(output + ".lock"));
  EXPECT_NO_THROW(OutputLock again(output, "results file"));
}

}  // namespace
}  // namespace quorvane
