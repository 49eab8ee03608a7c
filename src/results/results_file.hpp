// ResultsFile: writes the results to NAME.partial beside their final name and
// renames them into place (through the AtomicFile) only when every byte was
// written and synced, so a failed or interrupted run never leaves a truncated
// file and the previous results survive until then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/atomic_file.hpp"
#include "results/number_format.hpp"
#include "results/pair_result.hpp"

namespace quorvane {

// The first line of every results file.
inline constexpr std::string_view kResultsHeader = "x1,y1,x2,y2,cost,distance\n";

// Where the rows go until the file is complete: "<path>.partial".
std::string partialPathFor(const std::string& path);

class ResultsFile {
 public:
  // Creates (or empties) the partial file and writes `header`. A link, a
  // device or a FIFO planted under the partial name is refused, never
  // followed. Throws OutputError when it cannot be created.
  explicit ResultsFile(const std::string& path, std::string_view header = kResultsHeader,
                       std::string label = "results file");
  // Continues an interrupted run: keeps the first `keepBytes` bytes of the
  // existing partial file (header included) and appends after them.
  ResultsFile(const std::string& path, std::uint64_t keepBytes);
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  // Removes the partial file unless commit() succeeded or keepPartial() was called.
  ~ResultsFile();

  // Appends bytes. Throws OutputError on a write error (disk full, ...).
  void write(std::string_view bytes);
  // Hands everything written so far to the operating system, so that it
  // survives the process being killed.
  void flush();
  // Flushes the written bytes and syncs them to the disk.
  void sync();
  // Syncs and closes the partial file and renames it over the final path.
  // Throws OutputError if any of that fails; the final path is then untouched.
  void commit();
  // Makes the partial file a member of `set`, put in place with the others
  // (after them) when the set is committed.
  void joinSet(OutputSet& set) { set.include(file_); }

  // Leaves the partial file in place when this object goes, so that a later
  // run can continue it. Best effort: flushes what it can, then cuts the file
  // back to `completeBytes` when given, so that a failed write leaves no torn
  // row behind. Never throws.
  void keepPartial(std::optional<std::uint64_t> completeBytes = std::nullopt) noexcept;

  // Bytes in the partial file so far, header included.
  std::uint64_t size() const { return file_.size(); }

 private:
  AtomicFile file_;
};

// Writes every result, in order, to `fileName` through a ResultsFile.
void writeResultsToCSV(const std::vector<PairResult>& results, const std::string& fileName, Precision precision = {});

}  // namespace quorvane
