// Output names refused before work, what killed runs left cleaned up, and
// one job per output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "results/output_lock.hpp"
#include "results/output_target.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"

namespace quorvane {
namespace {

// An empty result means the name was accepted. Only OutputError is caught, so an exception of
// another type still fails the test that called.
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
  // Asserted because the FIFO case below would otherwise test a name that does not exist.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(points, dir.file("link.csv"));
  // The output out.csv itself is absent here; its refusal has to come from the link sitting at its
  // companion's name.
  std::filesystem::create_symlink(points, dir.file("out.csv.partial"));
  // A hard link shares the input's inode under another name, so comparing path text could not tell
  // that writing to it would overwrite the input.
  std::filesystem::create_hard_link(points, dir.file("hard.csv"));
  // The path through folder/.. needs the folder made above to resolve. The link to the input is
  // expected to be reported as a link, not by what it points to. The name of 240 bytes fits the
  // usual limit of 255 on its own, but leaves just 15 bytes for the suffixes added to it.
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
  // Both accepted kinds are covered: a name with nothing there yet, and an existing regular file,
  // which a new run may replace.
  EXPECT_EQ(refusal(dir.file("new.csv"), {points}), "");
  testing::writeFile(dir.file("old.csv"), "old\n");
  EXPECT_EQ(refusal(dir.file("old.csv"), {points}), "");
}

TEST(CheckOutputTarget, ACompanionThatIsTheInputIsRefusedToo) {
  const testing::TempDir dir;
  testing::writeFile(dir.file("r.csv.resume"), "x,y,t\n");
  // The output r.csv does not exist, so the refusal can come only from comparing its .resume
  // companion with the input.
  EXPECT_NE(refusal(dir.file("r.csv"), {dir.file("r.csv.resume")}).find("is the input"), std::string::npos);
}

// Every name written beside the output, those of its form and the
// temporaries included, is checked before any work: never the input, never
// anything but a regular file.
TEST(CheckOutputTarget, EveryNameWrittenBesideTheOutputIsChecked) {
  const testing::TempDir dir;
  // These names cannot be derived from m.npy by a fixed suffix list alone, so the caller passes
  // them in.
  const std::vector<std::string> extra = {dir.file("m.axes.csv"), dir.file("m.npy.part-1-of-2.lock")};
  // The axes file, a shard's lock, and temporaries of the output and of a companion.
  for (const char* input : {"m.axes.csv", "m.npy.part-1-of-2.lock", "m.npy.resume.tmp-12-0", "m.axes.csv.tmp-3-4"}) {
    // Each input is made and removed within its own turn, so a refusal can be traced to a single
    // clash.
    testing::writeFile(dir.file(input), "x,y,t\n");
    std::string message;
    try {
      checkOutputTarget(dir.file("m.npy"), {dir.file(input)}, "results file", extra);
    } catch (const OutputError& e) {
      message = e.what();
    }
    // The leading slash and closing quote pin the whole file name: a message about
    // m.axes.csv.tmp-3-4 would not pass for one about m.axes.csv.
    const std::string says = "/" + std::string(input) + "\" is the input";
    EXPECT_NE(message.find(says), std::string::npos) << input << ": " << message;
    // A refusal must come before anything is written, so the input still holds its original text.
    EXPECT_EQ(testing::readFile(dir.file(input)), "x,y,t\n");
    std::filesystem::remove(dir.file(input));
  }
  std::filesystem::create_directory(dir.file("m.axes.csv"));
  try {
    checkOutputTarget(dir.file("m.npy"), {}, "results file", extra);
    ADD_FAILURE() << "a folder at the axes file's name was accepted";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("/m.axes.csv\" is a directory"), std::string::npos) << e.what();
  }
  // The folder is still at m.axes.csv, yet the call passes because that name was not given as an
  // extra one this time.
  EXPECT_NO_THROW(checkOutputTarget(dir.file("m.npy"), {}, "results file"));
}

TEST(RemoveLeftTemporaries, RemovesOnlyTheTemporariesOfTheOutputAndItsCompanions) {
  const testing::TempDir dir;
  // Process ids above the largest Linux gives (2^22): their writers have ended.
  const std::vector<std::string> left = {"r.npy.tmp-9000001-0", "r.npy.partial.tmp-9000022-3",
                                         "r.npy.resume.tmp-9000009-9", "r.npy.manifest.tmp-9000004-0",
                                         "r.axes.csv.tmp-9000005-1"};
  // A temporary of a process still running (this one) may still be written.
  const std::string running = "r.npy.tmp-" + std::to_string(currentProcessId()) + "-0";
  const std::vector<std::string> kept = {"r.npy.resume.tmp-x-0", "r.npy.tmp-1", "r.npy.other",   "q.npy.tmp-1-0",
                                         "r.npy.tmp-1-0-2",      "r.npy",       "input.tmp-1-0", running};
  for (const std::string& name : left) testing::writeFile(dir.file(name), "left\n");
  for (const std::string& name : kept) testing::writeFile(dir.file(name), "kept\n");
  // The input under a temporary's name, and a link: never taken.
  std::filesystem::create_hard_link(dir.file("input.tmp-1-0"), dir.file("r.npy.resume.tmp-9000007-7"));
  std::filesystem::create_symlink(dir.file("r.npy"), dir.file("r.npy.tmp-9000008-8"));
  removeLeftTemporaries(dir.file("r.npy"), {dir.file("r.axes.csv")}, {dir.file("input.tmp-1-0")});
  for (const std::string& name : left) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(testing::readFile(dir.file(name)), "kept\n") << name;
  EXPECT_TRUE(std::filesystem::exists(dir.file("r.npy.resume.tmp-9000007-7")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("r.npy.tmp-9000008-8")));
}

TEST(OutputLock, ASecondHolderIsRefusedNamingTheFirstAndTheLockGoesWithIt) {
  const testing::TempDir dir;
  const std::string output = dir.file("r.csv");
  {
    // The inner scope ends the first lock's life before the checks on the lock file below.
    const OutputLock first(output, "results file");
    // flock locks belong to an open file, so a second open in this process
    // meets the first lock as another process would.
    try {
      const OutputLock second(output, "results file");
      FAIL() << "locked twice";
    } catch (const OutputError& e) {
      // The holder is this very process, so its own id is what the message must carry.
      EXPECT_NE(std::string(e.what()).find("process " + std::to_string(getpid())), std::string::npos) << e.what();
    }
  }
  // The refused second attempt must not have removed the file early or kept it alive: it goes when
  // the first holder does.
  EXPECT_FALSE(std::filesystem::exists(output + ".lock"));
  EXPECT_NO_THROW(OutputLock again(output, "results file"));
}

// The shards of one job hold the output's lock together; no other writer
// comes between them, and none of them between a writer that holds it alone.
TEST(OutputLock, ShardsShareItAndExcludeEveryOtherWriter) {
  const testing::TempDir dir;
  const std::string output = dir.file("m.npy");
  // A lock that succeeds here is released before the lambda returns, so probing a mode leaves no
  // holder behind. An empty string means it was granted.
  const auto message = [&](LockMode mode) {
    try {
      const OutputLock lock(output, "results file", mode);
    } catch (const OutputError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  int alone = 0;
  {
    const OutputLock first(output, "results file", LockMode::kShared, [&] { ++alone; });
    const OutputLock second(output, "results file", LockMode::kShared, [&] { ++alone; });
    EXPECT_EQ(alone, 1);  // only the first found no other holder
    // With shards holding the lock the message gives no process number, just the lock file; an
    // exclusive holder is named by its process further down.
    EXPECT_NE(message(LockMode::kExclusive).find("is being written by the shards of another quorvane job (holding"),
              std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(output + ".lock"));
  {
    const OutputLock first(output, "results file", LockMode::kShared);
    { const OutputLock second(output, "results file", LockMode::kShared); }
    EXPECT_TRUE(std::filesystem::exists(output + ".lock"));  // the first still holds it
  }
  // No shard is left, so the exclusive lock is granted and the callback runs once more, taking the
  // count from 1 to 2.
  const OutputLock whole(output, "results file", LockMode::kExclusive, [&] { ++alone; });
  EXPECT_EQ(alone, 2);
  EXPECT_NE(
      message(LockMode::kShared).find("(process " + std::to_string(getpid()) + ", holding \"" + output + ".lock\")"),
      std::string::npos);
}

TEST(OutputLock, ALockOfItsOwnNamesItsFileAndWhatItGuards) {
  const testing::TempDir dir;
  // A LockName supplies the full path of the lock file and the words for the message, so no .lock
  // is appended and the description is printed as given.
  const LockName name{dir.file("m.npy.part-1-of-2.lock"), "shard 1/2 of results file \"m.npy\""};
  const OutputLock first(name);
  try {
    const OutputLock second(name);
    FAIL() << "locked twice";
  } catch (const OutputError& e) {
    // Compared in full, unlike the searches above, so any change to the wording has to be made
    // here as well.
    EXPECT_EQ(std::string(e.what()),
              "shard 1/2 of results file \"m.npy\" is being written by another quorvane run "
              "(process " +
                  std::to_string(getpid()) + ", holding \"" + name.lockPath +
                  "\"); wait for it to finish or choose another output");
  }
}

}  // namespace
}  // namespace quorvane
