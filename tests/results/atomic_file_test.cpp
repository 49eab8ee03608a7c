// The atomic writer: the whole file or nothing, and never a stray temporary file.
#include "results/atomic_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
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

// The span borrows the string's storage, so the string must outlive it. For a literal such as
// "new", the temporary string lasts until the end of the full expression, which covers the whole
// writeFileAtomically call.
std::span<const std::byte> bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

// Takes every entry directly inside the directory, subdirectories included, so a leftover
// temporary file shows up as an extra name when the set is compared.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(WriteFileAtomically, WritesEveryByteAndNothingElse) {
  const TempDir dir;
  std::string bytes = "header\n";
  // A zero byte in the middle catches a writer that stops at the end of a C string. The count
  // constructor is needed because appending the literal "\0" would add nothing.
  bytes += std::string(1, '\0');
  bytes += std::string(300000, 'x');
  writeFileAtomically(dir.file("out.bin"), bytesOf(bytes));
  EXPECT_EQ(readFile(dir.file("out.bin")), bytes);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(WriteFileAtomically, ReplacesAnExistingFileWhole) {
  const TempDir dir;
  writeFile(dir.file("out.txt"), std::string(1000, 'o'));
  writeFileAtomically(dir.file("out.txt"), bytesOf("new"));
  EXPECT_EQ(readFile(dir.file("out.txt")), "new");
  // Empty input is still a write: the file must remain, with size 0, rather than keep "new" or
  // disappear.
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
  // The failed call must not create the missing directory either.
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(WriteFileAtomically, ADirectoryInTheWayStaysAndNoTemporaryFileIsLeft) {
  const TempDir dir;
  const std::string target = dir.file("taken");
  std::filesystem::create_directory(target);
  // The file inside lets the test see that the directory's contents survive, not just its name.
  writeFile(dir.file("taken/inside.txt"), "kept");
  EXPECT_THROW(writeFileAtomically(target, bytesOf("data")), OutputError);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(readFile(dir.file("taken/inside.txt")), "kept");
}

}  // namespace
}  // namespace quorvane
