// Reading a points file or a list from the disk, a pipe or a FIFO: held to
// its limits as it streams in, and answering Ctrl-C while it waits or reads.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// `what`: "points file", or "points list" for a list of sources or targets.
[[noreturn]] void throwInterrupted(const char* what) {
  throw Interrupted(std::string("interrupted while reading the ") + what + "; nothing was computed or written");
}

FileHandle openPoints(const std::string& path, const std::atomic<bool>* stop, const char* what) {
  FileHandle file;
  // A signal that came before the open would not break a FIFO's wait for its
  // writer. A regular file is read all the same, as it is when the signal
  // comes during a short read.
  std::error_code ignored;
  if (stopped(stop) && std::filesystem::is_fifo(path, ignored)) throwInterrupted(what);
  for (;;) {
    const int error = openForReading(path, file);
    if (error == 0) break;
    if (error == EINTR && !stopped(stop)) continue;
    if (error == EINTR) throwInterrupted(what);
    throw InputError("cannot open points file " + quotedName(path) + ": " + errorText(error));
  }
  if (identify(file).kind == FileEntry::Kind::kDirectory) {
    throw InputError("cannot read points file " + quotedName(path) + ": it is a directory");
  }
  return file;
}

std::string readWholeFile(const std::string& path, const std::atomic<bool>* stop, const char* what,
                          const TextLimits& limits) {
  if (path.empty()) throw InputError("no points file was given");
  const FileHandle file = openPoints(path, stop, what);
  TextBound bound(path, limits);
  std::string text;
  for (;;) {
    const std::size_t used = text.size();
    text.resize(used + kChunk);
    std::size_t got = 0;
    const int error = readSome(file, text.data() + used, kChunk, got);
    text.resize(used + got);
    // Looked at when a signal broke a wait and between full chunks of a long
    // read; a small file is read whole, and a run stopped just after it
    // still saves its (empty) state.
    if ((error == EINTR || got == kChunk) && stopped(stop)) throwInterrupted(what);
    if (error == EINTR) continue;
    if (error != 0) throw InputError("cannot read points file " + quotedName(path) + ": " + errorText(error));
    if (got == 0) break;
    bound.scan(std::string_view(text.data() + used, got));
  }
  bound.finish();
  return text;
}

PointsFile readAndParse(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles,
                        const CellPlacement& placement) {
  const std::string text = readWholeFile(path, stop, "points file", pointsFileLimits());
  PointsFile points = parsePointsText(text, path, angles, placement);
  points.contentHash = Fnv1a::ofBytes(text);
  return points;
}

}  // namespace

TextLimits pointsFileLimits() {
  return TextLimits{"points file", kMaxGridCells, "more than a points file of the largest grid may hold",
                    kMaxPointsFileBytes, "more than a points file of the largest grid can be"};
}

TextLimits pointListLimits(std::uint64_t gridCells) {
  const std::uint64_t rows = std::max(gridCells, kLeastListRowsLimit);
  const std::string grid = "a points list on a grid of " + std::to_string(gridCells) + " cells";
  return TextLimits{"points list", rows, "more than " + grid + " may hold",
                    std::min(kMaxPointsFileBytes, rows * kListBytesPerRow), "more than " + grid + " can be"};
}

std::string readPointListText(const std::string& path, const std::atomic<bool>* stop, std::uint64_t gridCells) {
  try {
    return readWholeFile(path, stop, "points list", pointListLimits(gridCells));
  } catch (const std::bad_alloc&) {
    throw InputError("not enough memory to read points list " + quotedName(path));
  }
}

PointsFile readPointsFile(const std::string& path, const std::atomic<bool>* stop, AngleConvention angles,
                          const CellPlacement& placement) {
  PointsFile points;
  try {
    points = readAndParse(path, stop, angles, placement);
  } catch (const std::bad_alloc&) {
    throw InputError("not enough memory to read points file " + quotedName(path));
  }
  const std::uint64_t cells =
      (static_cast<std::uint64_t>(points.maxX) + 1) * (static_cast<std::uint64_t>(points.maxY) + 1);
  if (cells > kMaxGridCells) {
    throw InputError(escapedText(path) + ": the largest x is " + std::to_string(points.maxX) +
                     " and the largest y is " + std::to_string(points.maxY) + ", a grid of " + std::to_string(cells) +
                     " cells, more than the " + std::to_string(kMaxGridCells) +
                     " this tool can hold; check those coordinates");
  }
  return points;
}

}  // namespace quorvane
