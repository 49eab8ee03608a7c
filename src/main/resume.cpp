// Saving run identities and measuring partial results files.
#include "main/resume.hpp"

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

std::string resumeStatePathFor(const std::string& outputPath) { return outputPath + ".resume"; }

void saveRunIdentity(const std::string& outputPath, const RunIdentity& identity) {
  const std::string path = resumeStatePathFor(outputPath);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << identity.text();
    out.close();
    if (!out) throw OutputError("cannot write run state \"" + temporary + "\"");
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) throw OutputError("cannot write run state \"" + path + "\": " + error.message());
}

SavedState loadRunIdentity(const std::string& outputPath) {
  std::ifstream in(resumeStatePathFor(outputPath), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<RunIdentity> identity = RunIdentity::parse(text.str());
  if (!identity) return SavedState{SavedState::Status::kDamaged, {}};
  return SavedState{SavedState::Status::kFound, *identity};
}

void forgetRunIdentity(const std::string& outputPath) {
  std::error_code ignored;
  std::filesystem::remove(resumeStatePathFor(outputPath), ignored);
}

std::optional<PartialExtent> measurePartial(const std::string& outputPath, std::size_t rowsPerBlock,
                                            std::size_t maxBlocks) {
  ReadFile file = openForReading(partialPathFor(outputPath));
  if (!file) return std::nullopt;
  if (!readResultsHeader(file.get())) return std::nullopt;
  PartialExtent extent{0, kResultsHeader.size()};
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
        extent.bytes = offset + i + 1;
        if (extent.blocks == maxBlocks) return extent;
      }
    }
    offset += got;
    if (got < chunk.size()) break;
  }
  return extent;
}

}  // namespace quorvane
