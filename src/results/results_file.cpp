// The atomic results writer.
#include "results/results_file.hpp"

#include <cstdint>

#include "results/row_text.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Passes result bytes to an AtomicFile that gathers them under the ".partial" name until commit.
// writeResultsToCSV formats rows into a memory buffer, hands it over whenever it passes this mark,
// and commits after the last row; an exception before that leaves the file uncommitted.
constexpr std::size_t kFlushAt = std::size_t{1} << 20;

}  // namespace

std::string partialPathFor(const std::string& path) { return path + ".partial"; }

ResultsFile::ResultsFile(const std::string& path, std::string_view header, std::string label)
    : file_(path, std::move(label), partialPathFor(path), std::nullopt) {
  write(header);
}

// Writes no header, as the kept bytes already begin with it.
ResultsFile::ResultsFile(const std::string& path, std::uint64_t keepBytes)
    : file_(path, "results file", partialPathFor(path), keepBytes) {}

ResultsFile::~ResultsFile() = default;

void ResultsFile::keepPartial(std::optional<std::uint64_t> completeBytes) noexcept {
  // Comes first, so that the file stays even if cutting, flushing or syncing throws below.
  file_.keep();
  try {
    if (completeBytes) {
      file_.cutTo(*completeBytes);
    } else {
      file_.flush();
    }
    file_.sync();
  } catch (const OutputError&) {
    // What could not be flushed is not counted as complete by the run state.
  }
}

void ResultsFile::write(std::string_view bytes) {
  if (!bytes.empty()) file_.write(bytes);  // a source with no answer has an empty block
}

void ResultsFile::flush() { file_.flush(); }

void ResultsFile::sync() { file_.sync(); }

void ResultsFile::commit() { file_.commit(); }

void writeResultsToCSV(const std::vector<PairResult>& results, const std::string& fileName, Precision precision) {
  ResultsFile file(fileName);
  // A row may begin just below the mark, at byte 1048575 at the latest, and still needs its full
  // 114 bytes; the extra room holds it.
  std::vector<char> buffer(kFlushAt + kMaxRowLength);
  char* p = buffer.data();
  for (const PairResult& r : results) {
    char source[24];
    char target[24];
    p = formatRow(p, std::string_view(source, formatPointColumns(source, r.source)),
                  std::string_view(target, formatPointColumns(target, r.target)), r.cost, precision,
                  [&](char* out) { return formatDouble(out, r.distance, precision); });
    if (p >= buffer.data() + kFlushAt) {
      file.write(std::string_view(buffer.data(), static_cast<std::size_t>(p - buffer.data())));
      p = buffer.data();
    }
  }
  // Whatever is left below the mark; for an empty list that is nothing, and the file holds the
  // header alone.
  file.write(std::string_view(buffer.data(), static_cast<std::size_t>(p - buffer.data())));
  file.commit();
}

}  // namespace quorvane
