// Saving run identities and measuring partial results files.
#include "main/resume.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "grid/file_reader.hpp"
#include "results/output_error.hpp"
#include "results/results_file.hpp"

namespace quorvane {

// Keeps a run's identity in a file beside its output, and measures how many whole blocks an
// interrupted partial file holds. Saving, loading and forgetting the identity share the path built
// here; the measuring functions read the file that partialPathFor names and change nothing. The
// overload that takes an AnswerText chooses by format: it counts rows in plain CSV, divides by a
// fixed row size for .npy, and steps from frame to frame for zstd. Each way gives the number of
// whole blocks and the offset just after the last of them.
std::string resumeStatePathFor(const std::string& outputPath) { return outputPath + ".resume"; }

void saveRunIdentity(const std::string& outputPath, const RunIdentity& identity) {
  const std::string path = resumeStatePathFor(outputPath);
  // The text goes to a second file that is then renamed over the real one, so a write that fails
  // halfway leaves an earlier state file as it was.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << identity.text();
    // Closing flushes the buffered text, so the check after it also catches a write that fails
    // only at that point.
    out.close();
    if (!out) throw OutputError("cannot write run state \"" + temporary + "\"");
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) throw OutputError("cannot write run state \"" + path + "\": " + error.message());
}

SavedState loadRunIdentity(const std::string& outputPath) {
  std::ifstream in(resumeStatePathFor(outputPath), std::ios::binary);
  // A state file that cannot be opened counts as no saved state; one that opens but does not parse
  // is reported as damaged.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<RunIdentity> identity = RunIdentity::parse(text.str());
  if (!identity) return SavedState{SavedState::Status::kDamaged, {}};
  return SavedState{SavedState::Status::kFound, *identity};
}

void forgetRunIdentity(const std::string& outputPath) {
  // The error is dropped, so forgetting a state that was never saved does no harm.
  std::error_code ignored;
  std::filesystem::remove(resumeStatePathFor(outputPath), ignored);
}

std::optional<PartialExtent> measurePartial(const std::string& outputPath, std::size_t rowsPerBlock,
                                            std::size_t maxBlocks) {
  ReadFile file = openForReading(partialPathFor(outputPath));
  if (!file) return std::nullopt;
  if (!readResultsHeader(file.get())) return std::nullopt;
  PartialExtent extent{0, kResultsHeader.size()};
  // Without rows there is no block end to look for, so just the header counts.
  if (rowsPerBlock == 0) return extent;
  std::vector<char> chunk(std::size_t{1} << 20);
  std::uint64_t offset = kResultsHeader.size();
  std::size_t rowsInBlock = 0;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') continue;
      if (++rowsInBlock == rowsPerBlock) {
        rowsInBlock = 0;
        ++extent.blocks;
        // The extent moves only at a block's last newline. With 2 rows per block and "a\nb\nc"
        // after the header, the newline at i = 3 gives one block and header + 4 bytes; the torn
        // "c" stays out.
        extent.bytes = offset + i + 1;
        if (extent.blocks == maxBlocks) return extent;
      }
    }
    // rowsInBlock and offset carry over, so a block may span several chunks.
    offset += got;
    if (got < chunk.size()) break;
  }
  return extent;
}

namespace {

// Whether the file starts with exactly `header`.
bool startsWith(std::FILE* file, const std::string& header) {
  std::string start(header.size(), '\0');
  return std::fread(start.data(), 1, start.size(), file) == start.size() && start == header;
}

// Whole .npy rows after the header.
std::optional<PartialExtent> measureMatrix(std::FILE* file, const AnswerText& answer, std::size_t maxBlocks) {
  if (!startsWith(file, answer.header())) return std::nullopt;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  const std::uint64_t rowBytes = answer.fixedBlockBytes();
  // The header has just been read in full, so the file is at least that long. With a header of 128
  // bytes, rows of 40 and a file of 300, the body of 172 holds 4 rows: the extent is 288 bytes and
  // the last 12 are left out.
  const std::uint64_t body = static_cast<std::uint64_t>(size) - answer.header().size();
  const auto blocks = static_cast<std::size_t>(std::min<std::uint64_t>(body / rowBytes, maxBlocks));
  return PartialExtent{blocks, answer.header().size() + blocks * rowBytes};
}

// Whole zstd frames after the header's frame: one per block. Reads a frame
// at a time, so memory stays the size of a block.
std::optional<PartialExtent> measureFrames(std::FILE* file, const AnswerText& answer, std::size_t maxBlocks) {
  if (!startsWith(file, answer.header())) return std::nullopt;
  PartialExtent extent{0, answer.header().size()};
  std::vector<char> buffer;
  std::size_t used = 0;
  bool ended = false;
  while (extent.blocks < maxBlocks) {
    // This finds the frame's length without decompressing it. It returns an error while the buffer
    // is empty or holds just part of a frame, which here means that more must be read.
    const std::size_t frame = ZSTD_findFrameCompressedSize(buffer.data(), used);
    if (ZSTD_isError(frame) == 0) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(frame));
      used -= frame;
      ++extent.blocks;
      extent.bytes += frame;
      continue;
    }
    if (ended) break;  // a frame cut short, or none
    // Reading at least as much as is already held doubles the buffer each time, so a long frame is
    // not scanned again for every 64 KiB.
    const std::size_t chunk = std::max<std::size_t>(std::size_t{1} << 16, used);
    buffer.resize(used + chunk);
    const std::size_t got = std::fread(buffer.data() + used, 1, chunk, file);
    used += got;
    buffer.resize(used);
    // The loop tries the buffer once more after the last read, since that read may have completed
    // one or more frames.
    ended = got < chunk;
  }
  return extent;
}

}  // namespace

std::optional<PartialExtent> measurePartial(const std::string& outputPath, const AnswerText& answer,
                                            std::size_t maxBlocks) {
  const AnswerPlan& plan = answer.plan();
  switch (plan.format) {
    case AnswerFormat::kCsv:
      // Blocks of a sparse or nearest answer differ in length: nothing in
      // the text says where one ends.
      if (plan.sparse || plan.nearest > 0) return std::nullopt;
      // A block here has one row per target, so the target count is the row count to look for.
      return measurePartial(outputPath, plan.targets.size(), maxBlocks);
    case AnswerFormat::kCsvZst:
    case AnswerFormat::kNpy: {
      ReadFile file = openForReading(partialPathFor(outputPath));
      if (!file) return std::nullopt;
      return plan.format == AnswerFormat::kNpy ? measureMatrix(file.get(), answer, maxBlocks)
                                               : measureFrames(file.get(), answer, maxBlocks);
    }
  }
  return std::nullopt;
}

}  // namespace quorvane
