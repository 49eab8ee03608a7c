// Telling sources that reach no target from their costs and from their
// blocks' CSV text, zstd frames and matrix rows.
#include "results/unreached_sources.hpp"

#include <zstd.h>

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "results/number_format.hpp"

namespace quorvane {
namespace {

// Whether some row of CSV `text` pairs `sourceColumns` with another point at
// a cost: the rows all begin with the source's columns, then the target's
// two, the cost and the distance. The row of an unreached source, and a
// pair without an answer, have the cost "-1".
bool rowsReachATarget(std::string_view text, std::string_view sourceColumns) {
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view row = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (row.substr(0, sourceColumns.size()) != sourceColumns) continue;
    row.remove_prefix(sourceColumns.size());
    const std::size_t x = row.find(',');
    const std::size_t y = x == std::string_view::npos ? x : row.find(',', x + 1);
    if (y == std::string_view::npos) continue;
    const std::string_view target = row.substr(0, y + 1);
    const std::string_view rest = row.substr(y + 1);
    const std::string_view cost = rest.substr(0, rest.find(','));
    if (target != sourceColumns && cost != "-1") return true;
  }
  return false;
}

// The text of one zstd frame, or nothing when it cannot be read.
std::optional<std::string> frameText(std::string_view frame) {
  const std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  std::string text;
  std::string out(ZSTD_DStreamOutSize(), '\0');
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  std::size_t left = 1;
  while (in.pos < in.size) {
    ZSTD_outBuffer buffer{out.data(), out.size(), 0};
    left = ZSTD_decompressStream(context.get(), &buffer, &in);
    if (ZSTD_isError(left) != 0) return std::nullopt;
    text.append(out.data(), buffer.pos);
  }
  if (left != 0) return std::nullopt;
  return text;
}

template <typename Value>
bool matrixReachesATarget(const AnswerPlan& plan, std::size_t source, std::string_view row) {
  for (std::size_t j = 0; j < plan.targets.size() && (j + 1) * sizeof(Value) <= row.size(); ++j) {
    Value value;
    std::memcpy(&value, row.data() + j * sizeof(Value), sizeof value);
    if (plan.targets[j] != source && std::isfinite(value)) return true;
  }
  return false;
}

}  // namespace

bool reachesNoTarget(const AnswerText& answer, std::size_t i, std::span<const double> costs) {
  const AnswerPlan& plan = answer.plan();
  assert(i < plan.sources.size() && costs.size() == plan.targets.size());
  const std::size_t source = plan.sources[i];
  for (std::size_t j = 0; j < costs.size(); ++j) {
    if (costs[j] >= 0.0 && plan.targets[j] != source) return false;
  }
  return true;
}

bool blockReachesNoTarget(const AnswerText& answer, std::size_t i, std::string_view block) {
  const AnswerPlan& plan = answer.plan();
  assert(i < plan.sources.size());
  const std::size_t source = plan.sources[i];
  switch (plan.format) {
    case AnswerFormat::kCsv:
      return !rowsReachATarget(block, answer.columnsOf(source));
    case AnswerFormat::kCsvZst: {
      const std::optional<std::string> text = frameText(block);
      return text && !rowsReachATarget(*text, answer.columnsOf(source));
    }
    case AnswerFormat::kNpy:
      break;
  }
  if (plan.nearest > 0) {
    // Records of an index and a cost, the reached ones first.
    std::int64_t first = 0;
    if (block.size() < sizeof first) return false;
    std::memcpy(&first, block.data(), sizeof first);
    return first < 0;
  }
  return plan.float32 ? !matrixReachesATarget<float>(plan, source, block)
                      : !matrixReachesATarget<double>(plan, source, block);
}

std::string unreachedNote(std::size_t unreached, std::size_t count, std::string_view things,
                          std::optional<double> maxCost) {
  if (unreached == 0) return "";
  std::string note = "quorvane: note: " + std::to_string(unreached) + " of " + std::to_string(count) + " ";
  note.append(things);
  note += unreached == 1 ? " reaches no target" : " reach no target";
  if (maxCost) {
    char cost[32];
    note += " within the cost ";
    note.append(cost, formatDouble(cost, *maxCost, Precision{kShortestDigits}));
  }
  return note + "\n";
}

}  // namespace quorvane
