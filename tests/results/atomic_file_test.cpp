// The atomic writer: the whole file or nothing, and never a stray temporary file.
#include "results/atomic_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Runs the atomic writer and the three-file output set against real temporary directories, then
// checks both the contents and the complete list of names left behind. Comparing the whole listing
// is what exposes a stray temporary, whatever it is called. The byte view made here does not own
// its text, so a string built inside a call lasts only until that full expression ends. Failure
// cases catch the error first and inspect the directory afterwards.
std::span<const std::byte> bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

// Lists one level only: a subdirectory appears by its own name and its contents do not. Names
// starting with a dot are included, so a hidden temporary would be seen too.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(WriteFileAtomically, WritesEveryByteAndNothingElse) {
  const TempDir dir;
  std::string bytes = "header\n";
  // The count constructor is needed for the zero byte, because appending the literal "\0" would
  // add nothing. The text totals 7 + 1 + 300000 = 300008 bytes.
  bytes += std::string(1, '\0');
  bytes += std::string(300000, 'x');
  writeFileAtomically(dir.file("out.bin"), bytesOf(bytes));
  EXPECT_EQ(readFile(dir.file("out.bin")), bytes);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(WriteFileAtomically, ReplacesAnExistingFileWhole) {
  const TempDir dir;
  writeFile(dir.file("out.txt"), std::string(1000, 'o'));
  // Going from 1000 bytes to 3 would leave a tail of 'o' if the old file were overwritten in place
  // without being truncated.
  writeFileAtomically(dir.file("out.txt"), bytesOf("new"));
  EXPECT_EQ(readFile(dir.file("out.txt")), "new");
  // Empty input must still produce a file, of size zero, in place of the old one.
  writeFileAtomically(dir.file("out.txt"), bytesOf(""));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out.txt")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("out.txt")), 0u);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(WriteFileAtomically, AMissingDirectoryIsAnOutputErrorNamingTheFile) {
  const TempDir dir;
  const std::string target = dir.file("missing/out.txt");
  try {
    writeFileAtomically(target, bytesOf("data"));
    FAIL() << "expected OutputError";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
  }
  // An empty listing also shows that the missing directory was not created.
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(WriteFileAtomically, ADirectoryInTheWayStaysAndNoTemporaryFileIsLeft) {
  const TempDir dir;
  const std::string target = dir.file("taken");
  std::filesystem::create_directory(target);
  writeFile(dir.file("taken/inside.txt"), "kept");
  EXPECT_THROW(writeFileAtomically(target, bytesOf("data")), OutputError);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(readFile(dir.file("taken/inside.txt")), "kept");
}

// A set of three written over an earlier set, with the set's test hook
// failing one step: the earlier files stay whole where the set says so, and
// no temporary is left.
TEST(OutputSet, PutsThreeFilesInPlaceTogetherOrSaysWhichWereReplaced) {
  struct Case {
    const char* hook;  // QUORVANE_TEST_OUTPUT_SET, or null
    std::set<std::string> replaced;
    // A fragment the error must contain. The empty one matches any text, so the success case
    // relies on the separate emptiness check.
    const char* says;
  };
  const Case cases[] = {
      {nullptr, {"a", "b", "c"}, ""},
      {"fail-write:2", {}, "cannot write second \""},
      {"fail-write:3", {}, "No space left on device"},
      {"fail-rename:1", {}, "no file of the set was replaced, and every one is as it was"},
      {"fail-rename:3", {"a", "b"}, "/b\" were replaced already, and \""},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    for (const char* name : {"a", "b", "c"}) writeFile(dir.file(name), "earlier\n");
    if (c.hook != nullptr) setenv("QUORVANE_TEST_OUTPUT_SET", c.hook, 1);
    std::string said;
    try {
      // Declared inside the try so that the set is destroyed before the directory is examined,
      // even when a step throws.
      OutputSet set;
      set.add(dir.file("a"), "first").write("new a\n");
      set.add(dir.file("b"), "second").write("new b\n");
      set.add(dir.file("c"), "third").write("new c\n");
      set.commit();
    } catch (const OutputError& e) {
      said = e.what();
    }
    // Reached on success and on OutputError alike, so one case's hook cannot leak into the next.
    unsetenv("QUORVANE_TEST_OUTPUT_SET");
    const std::string label = c.hook != nullptr ? c.hook : "no hook";
    EXPECT_NE(said.find(c.says), std::string::npos) << label << ": " << said;
    EXPECT_EQ(said.empty(), c.hook == nullptr) << label;
    for (const char* name : {"a", "b", "c"}) {
      // With "fail-rename:3", a and b hold their new text while c still reads "earlier".
      const bool replaced = c.replaced.count(name) > 0;
      EXPECT_EQ(readFile(dir.file(name)), replaced ? "new " + std::string(name) + "\n" : "earlier\n") << label;
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a", "b", "c"})) << label;
  }
}

}  // namespace
}  // namespace quorvane
