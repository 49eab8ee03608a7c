// The atomic results writer.
#include "results/results_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "results/output_error.hpp"
#include "results/row_text.hpp"

namespace quorvane {
namespace {

constexpr std::size_t kFlushAt = std::size_t{1} << 20;

}  // namespace

std::string partialPathFor(const std::string& path) { return path + ".partial"; }

ResultsFile::ResultsFile(std::string path, std::string_view header)
    : path_(std::move(path)), partialPath_(partialPathFor(path_)) {
  errno = 0;
  file_ = std::fopen(partialPath_.c_str(), "wb");
  if (file_ == nullptr) fail("cannot create", errno);
  // Large writes: a run can produce hundreds of millions of rows.
  std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 20);
  try {
    write(header);
  } catch (...) {
    std::fclose(file_);
    std::remove(partialPath_.c_str());
    throw;
  }
}

ResultsFile::ResultsFile(std::string path, std::uint64_t keepBytes)
    : path_(std::move(path)), partialPath_(partialPathFor(path_)) {
  std::error_code error;
  std::filesystem::resize_file(partialPath_, keepBytes, error);
  if (error) {
    throw OutputError("cannot continue results file \"" + path_ + "\" (via \"" + partialPath_ +
                      "\"): " + error.message());
  }
  errno = 0;
  file_ = std::fopen(partialPath_.c_str(), "ab");
  if (file_ == nullptr) fail("cannot reopen", errno);
  std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 20);
}

ResultsFile::~ResultsFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!keep_) std::remove(partialPath_.c_str());
}

void ResultsFile::keepPartial() {
  keep_ = true;
  if (file_ != nullptr) std::fflush(file_);
}

void ResultsFile::write(std::string_view bytes) {
  if (bytes.empty()) return;  // a block with no rows; fwrite must not see its null data
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("cannot write", errno);
}

void ResultsFile::flush() {
  errno = 0;
  if (std::fflush(file_) != 0) fail("cannot write", errno);
}

void ResultsFile::commit() {
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail("cannot write", errno);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail("cannot write", errno);
  std::error_code error;
  std::filesystem::rename(partialPath_, path_, error);
  if (error) {
    throw OutputError("cannot replace results file \"" + path_ + "\": " + error.message());
  }
  keep_ = true;  // it is the results file now
}

void ResultsFile::fail(const std::string& what, int error) {
  throw OutputError(what + " results file \"" + path_ + "\" (via \"" + partialPath_ +
                    "\"): " + (error != 0 ? std::strerror(error) : "I/O error"));
}

bool readResultsHeader(std::FILE* file) {
  std::string header(kResultsHeader.size(), '\0');
  return std::fread(header.data(), 1, header.size(), file) == header.size() && header == kResultsHeader;
}

void writeResultsToCSV(const std::vector<PairResult>& results, const std::string& fileName, Precision precision) {
  ResultsFile file(fileName);
  std::vector<char> buffer(kFlushAt + kMaxRowLength);
  char* p = buffer.data();
  for (const PairResult& r : results) {
    char start[24];
    char goal[24];
    p = formatRow(p, std::string_view(start, formatPointColumns(start, r.start)),
                  std::string_view(goal, formatPointColumns(goal, r.goal)), r.cost, precision,
                  [&](char* out) { return formatDouble(out, r.distance, precision); });
    if (p >= buffer.data() + kFlushAt) {
      file.write(std::string_view(buffer.data(), static_cast<std::size_t>(p - buffer.data())));
      p = buffer.data();
    }
  }
  file.write(std::string_view(buffer.data(), static_cast<std::size_t>(p - buffer.data())));
  file.commit();
}

}  // namespace quorvane
