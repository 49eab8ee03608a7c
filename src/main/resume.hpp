// Resumable runs: what a run's output depends on, saved beside the partial
// results, and how far an interrupted partial file got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// Everything the bytes of a results file depend on. Thread count is not
// part of it: rows come in the same order whatever the number of threads.
struct RunIdentity {
  std::uint64_t pointsHash = 0;
  std::string engine;
  int precisionDigits = 6;
  std::string shard;  // "K/N"
  std::size_t openPoints = 0;

  // One line per field, stable across versions of this file format.
  std::string text() const;
};

// "<output>.resume": the identity of the run whose partial file lies beside it.
std::string resumeStatePathFor(const std::string& outputPath);

// Writes the identity atomically. Throws OutputError.
void saveRunIdentity(const std::string& outputPath, const RunIdentity& identity);
// The saved identity text, or nullopt when there is none.
std::optional<std::string> loadRunIdentity(const std::string& outputPath);
void forgetRunIdentity(const std::string& outputPath);

// How much of a partial results file is complete: the header and the first
// `blocks` blocks of `rowsPerBlock` rows each, `bytes` long in all.
struct PartialExtent {
  std::size_t blocks = 0;
  std::uint64_t bytes = 0;
};

// Scans the partial file of `outputPath`. nullopt when it is missing or does
// not start with the results header; a torn last row is not counted.
std::optional<PartialExtent> measurePartial(const std::string& outputPath, std::size_t rowsPerBlock,
                                            std::size_t maxBlocks);

}  // namespace quorvane
