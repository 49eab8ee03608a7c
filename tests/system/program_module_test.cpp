// Where the program looks for its modules, and what it says when one is not there.
#include "system/program_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// The second folder hangs off the parent of the program's folder: /opt/q/bin gives /opt/q, then
// lib/quorvane. A relative program path gives relative folders, and comparing vectors pins the
// search order too.
TEST(ModuleFolders, BesideTheProgramThenItsInstalledLibFolder) {
  const std::vector<std::filesystem::path> expected = {"/opt/q/bin", "/opt/q/lib/quorvane"};
  EXPECT_EQ(moduleFolders("/opt/q/bin/quorvane"), expected);
  const std::vector<std::filesystem::path> buildTree = {"build/src", "build/lib/quorvane"};
  EXPECT_EQ(moduleFolders("build/src/quorvane"), buildTree);
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::optional<std::filesystem::path> path = executablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute());
  // Renaming the test executable breaks this line.
  EXPECT_EQ(path->filename(), "grid_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(LoadModuleEntry, AMissingModuleNamesEveryPlaceLookedIn) {
  const std::optional<std::filesystem::path> path = executablePath();
  ASSERT_TRUE(path.has_value());
  const ModuleEntry entry = loadModuleEntry("quorvane-none.so", "quorvane_fill_none");
  EXPECT_EQ(entry.address, nullptr);
  const std::filesystem::path folder = path->parent_path();
  // The whole message is compared, so wording, quotes and folder order are all fixed; building the
  // paths from executablePath() lets the test run from any build directory.
  EXPECT_EQ(entry.failure, "found no quorvane-none.so (looked for \"" + (folder / "quorvane-none.so").string() +
                               "\" and \"" + (folder.parent_path() / "lib/quorvane/quorvane-none.so").string() + "\")");
}

// Passing the test program's own file name makes the search succeed in the first folder, so the
// failure comes from loading.
TEST(LoadModuleEntry, AFileThatIsNoLibraryGivesTheLoadersReason) {
  const std::optional<std::filesystem::path> path = executablePath();
  ASSERT_TRUE(path.has_value());
  // The test program itself stands beside itself: an executable, not a library with this entry.
  const ModuleEntry entry = loadModuleEntry(path->filename().string(), "quorvane_fill_none");
  EXPECT_EQ(entry.address, nullptr);
  // With a start of 0, rfind can match only at the beginning, so this checks a prefix and leaves
  // the loader's own text after the colon open.
  EXPECT_EQ(entry.failure.rfind("cannot load \"" + path->string() + "\": ", 0), 0U) << entry.failure;
}

}  // namespace
}  // namespace quorvane
