// The answer's size on the disk from its plan, and the refusal of one too
// large for its file system.
#include "run/disk_need.hpp"

#include <optional>

#include "results/row_text.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/memory.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// The shortest a block's record in the run's state can be: "block I L H\n"
// with one-digit numbers.
constexpr std::uint64_t kShortestRecord = 12;
// The shortest point columns a map position can take: "0,0,".
constexpr std::uint64_t kShortestMapColumns = 4;
// The shortest rest of a row: a one-digit cost and distance, a comma, the newline.
constexpr std::uint64_t kShortestRowRest = 4;

// The summed lengths of the point columns of `points`, as the rows give them.
std::uint64_t columnsBytes(const AnswerText& answer, const std::vector<std::size_t>& points) {
  if (answer.plan().mapPlacement || answer.plan().lattice) return points.size() * kShortestMapColumns;
  const std::vector<Point>& open = answer.grid().openPoints();
  std::uint64_t bytes = 0;
  char text[32];
  for (const std::size_t i : points) bytes += static_cast<std::uint64_t>(formatPointColumns(text, open[i]) - text);
  return bytes;
}

}  // namespace

std::uint64_t answerBytesAtLeast(const AnswerText& answer, bool journal) {
  const AnswerPlan& plan = answer.plan();
  const std::uint64_t sources = plan.sources.size();
  const std::uint64_t targets = plan.targets.size();
  std::uint64_t bytes = answer.header().size() + (journal ? sources * kShortestRecord : 0);
  switch (plan.format) {
    case AnswerFormat::kNpy:
      return bytes + sources * answer.fixedBlockBytes() + answer.axesText().size();
    case AnswerFormat::kCsvZst:
      return bytes;
    case AnswerFormat::kCsv:
      break;
  }
  if (plan.sparse || plan.nearest > 0) return bytes;
  // Every pair has its row: each source's columns on each of its rows, each
  // target's on one row of every source.
  return bytes + columnsBytes(answer, plan.sources) * targets + columnsBytes(answer, plan.targets) * sources +
         sources * targets * kShortestRowRest;
}

void requireDiskRoom(const std::string& outputPath, std::uint64_t need) {
  const std::optional<std::uint64_t> free = freeBytesBeside(outputPath);
  if (!free || need <= *free) return;
  // Sizes that round to the same figure are given to the byte.
  const bool close = memoryText(need) == memoryText(*free);
  const auto shown = [close](std::uint64_t bytes) {
    return close ? std::to_string(bytes) + " bytes" : memoryText(bytes);
  };
  throw InputError("results file " + quotedName(outputPath) + " needs at least " + shown(need) + ", more than the " +
                   shown(*free) + " free on its file system");
}

}  // namespace quorvane
