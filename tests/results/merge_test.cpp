// Joining shard files without their manifests: CSV text, and .csv.zst whose
// frames are copied as they are after one header frame; what each refuses,
// leaving the output as it was.
#include "results/merge.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "results/answer_blocks.hpp"
#include "results/results_file.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Compresses the text into a single zstd frame. The buffer starts at the worst-case size and is
// then cut to the bytes used; otherwise zero padding would follow the frame and corrupt any shard
// built by joining frames.
std::string frame(const std::string& text) {
  std::string bytes(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size = ZSTD_compress(bytes.data(), bytes.size(), text.data(), text.size(), 1);
  EXPECT_EQ(ZSTD_isError(size), 0u);
  bytes.resize(size);
  return bytes;
}

const std::string kHeader(kResultsHeader);
// Each block ends in a newline, so blocks can be joined directly to the header and to each other.
const std::string kRowsA = "0,0,0,0,0,0\n0,0,1,0,1,1\n";
const std::string kRowsB = "1,0,0,0,1600,1\n";
const std::string kRowsC = "1,0,1,0,0,0\n";

class MergeShards : public ::testing::Test {
 protected:
  std::string shard(const std::string& name, const std::string& bytes) const {
    testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  }

  // Must stay declared before output, whose initialiser calls dir.file; members are initialised in
  // declaration order.
  testing::TempDir dir;
  std::string output = dir.file("merged");
};

TEST_F(MergeShards, CompressedShardsGiveOneHeaderFrameThenEveryShardsFrames) {
  // Three shards: two blocks, one, and none.
  const std::vector<std::string> shards = {
      shard("1.csv.zst", compressedResultsHeader() + frame(kRowsA) + frame(kRowsB)),
      shard("2.csv.zst", compressedResultsHeader() + frame(kRowsC)),
      shard("3.csv.zst", compressedResultsHeader()),
  };
  mergeResultsFiles(shards, output, {}, AnswerFormat::kCsvZst);
  EXPECT_EQ(testing::readFile(output), compressedResultsHeader() + frame(kRowsA) + frame(kRowsB) + frame(kRowsC));

  // Text shards of the same rows, for comparison.
  const std::vector<std::string> texts = {
      shard("1.csv", kHeader + kRowsA + kRowsB),
      shard("2.csv", kHeader + kRowsC),
      shard("3.csv", kHeader),
  };
  // Writes to the same path as the compressed merge, so this also needs an existing output to be
  // replaced.
  mergeResultsFiles(texts, output, {}, AnswerFormat::kCsv);
  EXPECT_EQ(testing::readFile(output), kHeader + kRowsA + kRowsB + kRowsC);
}

TEST_F(MergeShards, RefusesAShardThatIsNotWholeResultsOfTheForm) {
  const std::string good = compressedResultsHeader() + frame(kRowsA);
  std::string damaged = compressedResultsHeader() + frame(kRowsA) + frame(kRowsB);
  // The offset skips the header frame and the first block, landing on the second block's first
  // byte. XOR with a non-zero value always changes it, here from 0x28 to 0x7d, while everything
  // before it stays valid.
  damaged[compressedResultsHeader().size() + frame(kRowsA).size()] ^= 0x55;  // the second block's magic number
  // The one-frame case decompresses to correct CSV but is refused because the header must be a
  // frame of its own. A header frame cut to 8 bytes counts as a missing header, not as an
  // incomplete frame. The torn rows have five of the six fields and no newline.
  const struct {
    const char* name;
    AnswerFormat format;
    std::string bytes;
    std::string says;  // after the shard's quoted name
  } cases[] = {
      {"empty.csv.zst", AnswerFormat::kCsvZst, "", " is not a results file: it does not start with the results header"},
      {"text.csv", AnswerFormat::kCsvZst, kHeader + kRowsA,
       " is not a results file: it does not start with the results header"},
      {"one-frame.csv.zst", AnswerFormat::kCsvZst, frame(kHeader + kRowsA),
       " is not a results file: it does not start with the results header"},
      {"other-header.csv.zst", AnswerFormat::kCsvZst, frame("x,y,t\n") + frame(kRowsA),
       " is not a results file: it does not start with the results header"},
      {"cut.csv.zst", AnswerFormat::kCsvZst, good.substr(0, good.size() - 3), " ends in an incomplete zstd frame"},
      {"cut-header.csv.zst", AnswerFormat::kCsvZst, compressedResultsHeader().substr(0, 8),
       " is not a results file: it does not start with the results header"},
      {"torn-row.csv.zst", AnswerFormat::kCsvZst, compressedResultsHeader() + frame("0,0,0,0,0"),
       " ends in an incomplete row"},
      {"damaged.csv.zst", AnswerFormat::kCsvZst, damaged, " holds damaged zstd data: Unknown frame descriptor"},
      {"zst.csv", AnswerFormat::kCsv, good, " is not a results file: it does not start with the results header"},
      {"torn-row.csv", AnswerFormat::kCsv, kHeader + "0,0,0,0,0", " ends in an incomplete row"},
  };
  // A good shard of each form goes first in the merge, so the refusal comes from the second shard,
  // when there is already valid input to write.
  const std::string first = shard("first.csv.zst", good);
  const std::string firstText = shard("first.csv", kHeader + kRowsA);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = shard(c.name, c.bytes);
    // Reset for each case, so the check after the merge shows whether this case touched the
    // output.
    testing::writeFile(output, "earlier merge\n");
    const std::string before = c.format == AnswerFormat::kCsv ? firstText : first;
    try {
      mergeResultsFiles({before, path}, output, {}, c.format);
      // Unlike FAIL, this does not return from the test, so the output check and the remaining
      // cases still run.
      ADD_FAILURE() << "expected InputError";
    } catch (const InputError& error) {
      // Compares the whole message, which must name the bad shard and not the good one before it.
      EXPECT_EQ(error.what(), "\"" + path + "\"" + c.says);
    }
    EXPECT_EQ(testing::readFile(output), "earlier merge\n");
  }
}

}  // namespace
}  // namespace quorvane
