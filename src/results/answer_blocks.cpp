// Encoding answer blocks as CSV rows, zstd frames or .npy matrix rows.
#include "results/answer_blocks.hpp"

// ZSTD_compressSequences: frames from matches found elsewhere (zstd 1.5.0 on).
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "results/atomic_file.hpp"
#include "results/results_file.hpp"
#include "search/cost_engine.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

static_assert(std::endian::native == std::endian::little, ".npy values are written in the machine's byte order");

// The results header's frame: fast, and still several times smaller than
// the text. Its bytes begin every run, shard and merge of a .csv.zst answer,
// so they stay as they are.
constexpr int kZstdLevel = 1;
// The blocks' frames, where this zstd cannot take matches found elsewhere:
// level 1 with a hash table of 2^10 entries instead of the level's own,
// which on results rows compresses about a third faster for a file a few
// percent larger. Compressing is most of the time a .csv.zst answer takes
// beyond the CSV's; every frame stays a standard one.
constexpr int kBlockHashLog = 10;
#if ZSTD_VERSION_NUMBER >= 10500
// Otherwise the blocks' matches come from RowMatcher, and zstd only codes
// them: about twice as fast as its own search at level 1.
constexpr bool kRowMatches = true;
#else
constexpr bool kRowMatches = false;
#endif

std::string compressedFrame(ZSTD_CCtx* context, std::string_view plain) {
  std::string frame(ZSTD_compressBound(plain.size()), '\0');
  const std::size_t size =
      ZSTD_compressCCtx(context, frame.data(), frame.size(), plain.data(), plain.size(), kZstdLevel);
  if (ZSTD_isError(size) != 0) throw OutputError(std::string("cannot compress results: ") + ZSTD_getErrorName(size));
  frame.resize(size);
  return frame;
}

std::string matrixDescr(const AnswerPlan& plan) {
  const char* value = plan.float32 ? "'<f4'" : "'<f8'";
  if (plan.nearest == 0) return value;
  return std::string("[('index', '<i8'), ('cost', ") + value + ")]";
}

std::size_t matrixColumns(const AnswerPlan& plan) { return plan.nearest > 0 ? plan.nearest : plan.targets.size(); }

std::size_t valueBytes(const AnswerPlan& plan) { return plan.float32 ? 4 : 8; }

// The value a matrix holds for an answer: the cost, or +inf for none.
double matrixValue(double answer) { return answer >= 0.0 ? answer : std::numeric_limits<double>::infinity(); }

char* putValue(char* out, double value, bool float32) {
  if (float32) {
    const auto narrow = static_cast<float>(value);
    std::memcpy(out, &narrow, sizeof narrow);
    return out + sizeof narrow;
  }
  std::memcpy(out, &value, sizeof value);
  return out + sizeof value;
}

// A whole row of matrix values, in one loop the compiler can vectorise.
template <typename Value>
void putValues(std::span<const double> answers, char* out) {
  for (const double answer : answers) {
    const auto value = static_cast<Value>(matrixValue(answer));
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
  }
}

}  // namespace

std::string compressedResultsHeader() {
  const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  return compressedFrame(context.get(), kResultsHeader);
}

std::string npyHeader(const std::string& descr, std::size_t rows, std::size_t columns) {
  std::string dict = "{'descr': " + descr + ", 'fortran_order': False, 'shape': (" + std::to_string(rows) + ", " +
                     std::to_string(columns) + "), }";
  // Magic, version 1.0, a two-byte length, then the dictionary padded with
  // blanks and a newline so that the data starts on a 64-byte boundary.
  const std::size_t unpadded = 10 + dict.size() + 1;
  dict.append((64 - unpadded % 64) % 64, ' ');
  dict += '\n';
  if (dict.size() > 0xffff) throw OutputError("the matrix's shape does not fit a .npy header");
  std::string header = "\x93NUMPY";
  header += '\x01';
  header += '\x00';
  header += static_cast<char>(dict.size() & 0xff);
  header += static_cast<char>(dict.size() >> 8);
  return header + dict;
}

std::string axesPathFor(const std::string& outputPath) {
  const std::string stem = outputPath.size() > 4 && answerFormatOfName(outputPath) == AnswerFormat::kNpy
                               ? outputPath.substr(0, outputPath.size() - 4)
                               : outputPath;
  return stem + ".axes.csv";
}

void writeAxesFile(const std::string& outputPath, const AnswerText& answer) {
  writeFileAtomically(axesPathFor(outputPath), answer.axesText(), "axes file");
}

namespace {

PointColumns pointColumns(const std::vector<Point>& points, const AnswerPlan& plan) {
  if (!plan.mapPlacement && !plan.lattice) return PointColumns(points);
  std::vector<MapXY> positions;
  positions.reserve(points.size());
  for (const Point p : points) {
    positions.push_back(plan.mapPlacement ? cellCentre(*plan.mapPlacement, p) : latticePosition(*plan.lattice, p));
  }
  return PointColumns(positions);
}

}  // namespace

AnswerText::AnswerText(const DenseGrid& grid, AnswerPlan plan)
    : grid_(grid),
      plan_(std::move(plan)),
      columns_(pointColumns(grid.openPoints(), plan_)),
      distances_(grid, plan_.precision, plan_.distanceUnit) {
  switch (plan_.format) {
    case AnswerFormat::kCsv:
      header_ = kResultsHeader;
      break;
    case AnswerFormat::kCsvZst:
      header_ = compressedResultsHeader();
      break;
    case AnswerFormat::kNpy:
      header_ = npyHeader(matrixDescr(plan_), plan_.sources.size(), matrixColumns(plan_));
      break;
  }
}

std::uint64_t AnswerText::fixedBlockBytes() const {
  if (plan_.format != AnswerFormat::kNpy) return 0;
  const std::uint64_t entry = valueBytes(plan_) + (plan_.nearest > 0 ? 8 : 0);
  return entry * matrixColumns(plan_);
}

std::uint64_t AnswerText::longestBlockBytes() const {
  if (plan_.format == AnswerFormat::kNpy) return fixedBlockBytes();
  // With `nearest`, a source that reaches no target still has its one row.
  const std::size_t rows = std::max<std::size_t>(plan_.targets.size(), plan_.nearest > 0 ? 1 : 0);
  const std::uint64_t text = static_cast<std::uint64_t>(rows) * std::max(kMaxRowLength, columns_.rowRoom());
  return plan_.format == AnswerFormat::kCsvZst ? ZSTD_compressBound(static_cast<std::size_t>(text)) : text;
}

std::string AnswerText::axesText() const {
  std::string text = "axis,index,x,y\n";
  const auto list = [&](const char* axis, const std::vector<std::size_t>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The point's columns as the rows give them, without their last comma.
      const std::string_view columns = columns_.of(points[i]);
      text += std::string(axis) + "," + std::to_string(i) + ",";
      text.append(columns.substr(0, columns.size() - 1));
      text += "\n";
    }
  };
  list("row", plan_.sources);
  list("column", plan_.targets);
  return text;
}

struct BlockEncoder::Compressor {
  Compressor() {
    for (const auto& [parameter, value] : {std::pair{ZSTD_c_compressionLevel, kZstdLevel},
                                           {ZSTD_c_hashLog, kBlockHashLog},
                                           {ZSTD_c_windowLog, static_cast<int>(RowMatcher::kWindowLog)}}) {
      const std::size_t result = ZSTD_CCtx_setParameter(context.get(), parameter, value);
      if (ZSTD_isError(result) != 0) {
        throw OutputError(std::string("cannot set up the results' compression: ") + ZSTD_getErrorName(result));
      }
    }
  }
  std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context{ZSTD_createCCtx(), ZSTD_freeCCtx};
  RowMatcher matcher;
  std::vector<RowMatch> matches;
#if ZSTD_VERSION_NUMBER >= 10500
  std::vector<ZSTD_Sequence> sequences;
#endif
};

BlockEncoder::BlockEncoder(const AnswerText& text) : text_(text) {
  if (text.plan().format == AnswerFormat::kCsvZst) compressor_ = std::make_unique<Compressor>();
}

BlockEncoder::~BlockEncoder() = default;

std::size_t BlockEncoder::encode(std::size_t i, std::span<const double> costs, std::vector<char>& buffer) {
  const AnswerPlan& plan = text_.plan();
  if (plan.costUnit != 1) {
    // In map units: each cost in cells times the cell size, once; -1 stays.
    scaled_.assign(costs.begin(), costs.end());
    for (double& cost : scaled_) {
      if (cost > 0) cost *= plan.costUnit;
    }
    costs = scaled_;
  }
  // A full matrix row holds every target in order: nothing to choose.
  if (plan.format == AnswerFormat::kNpy && plan.nearest == 0) return matrixRow(costs, buffer);
  const std::size_t source = plan.sources[i];
  if (plan.nearest > 0) {
    chooseNearest(costs, plan.targets, source, plan.nearest, chosen_);
  } else {
    chosen_.clear();
    for (std::size_t j = 0; j < costs.size(); ++j) {
      if (!plan.sparse || costs[j] >= 0.0) chosen_.push_back(j);
    }
  }
  switch (plan.format) {
    case AnswerFormat::kCsv:
      return csvRows(i, costs, buffer);
    case AnswerFormat::kCsvZst:
      return compressedRows(i, costs, buffer);
    case AnswerFormat::kNpy:
      return matrixRow(costs, buffer);
  }
  return 0;
}

std::size_t BlockEncoder::compressedRows(std::size_t i, std::span<const double> costs, std::vector<char>& buffer) {
  // Offsets in a block's matches are 32-bit: a longer block is left to zstd.
  constexpr std::size_t kLongestMatched = std::size_t{1} << 31;
  const bool matched = kRowMatches && chosen_.size() * text_.columns_.rowRoom() < kLongestMatched;
  const std::size_t length = csvRows(i, costs, plain_, matched ? &marks_ : nullptr);
  const std::size_t bound = ZSTD_compressBound(length);
  if (buffer.size() < bound) buffer.resize(bound);
  // On the worker's thread, like the formatting: the writer only writes.
  ZSTD_CCtx* const context = compressor_->context.get();
  std::size_t size = 0;
#if ZSTD_VERSION_NUMBER >= 10500
  if (matched) {
    compressor_->matcher.find(std::string_view(plain_.data(), length), marks_, compressor_->matches);
    std::vector<ZSTD_Sequence>& sequences = compressor_->sequences;
    sequences.clear();
    for (const RowMatch& m : compressor_->matches) sequences.push_back({m.offset, m.literals, m.length, 0});
    size = ZSTD_compressSequences(context, buffer.data(), buffer.size(), sequences.data(), sequences.size(),
                                  plain_.data(), length);
  } else {
    size = ZSTD_compress2(context, buffer.data(), buffer.size(), plain_.data(), length);
  }
#else
  size = ZSTD_compress2(context, buffer.data(), buffer.size(), plain_.data(), length);
#endif
  if (ZSTD_isError(size) != 0) throw OutputError(std::string("cannot compress results: ") + ZSTD_getErrorName(size));
  return size;
}

std::size_t BlockEncoder::csvRows(std::size_t i, std::span<const double> costs, std::vector<char>& buffer,
                                  std::vector<RowMarks>* marks) {
  const AnswerPlan& plan = text_.plan();
  const std::size_t room = std::max<std::size_t>(chosen_.size(), 1) * text_.columns_.rowRoom();
  if (buffer.size() < room) buffer.resize(room);
  const std::vector<Point>& points = text_.grid_.openPoints();
  const std::size_t source = plan.sources[i];
  const Point from = points[source];
  const std::string_view sourceColumns = text_.columns_.of(source);
  char* p = buffer.data();
  if (plan.nearest > 0 && chosen_.empty()) {
    // A source that reaches no target keeps its row: a safety table must
    // show its worst case rather than leave it out.
    if (marks != nullptr) marks->assign(1, RowMarks{0, 0});
    p = formatUnreachedRow(p, sourceColumns, plan.precision);
    if (marks != nullptr) marks->front().lastColumn = static_cast<std::size_t>(p - buffer.data()) - 1;
    return static_cast<std::size_t>(p - buffer.data());
  }
  if (marks != nullptr) {
    marks->resize(chosen_.size());
    RowMarks* mark = marks->data();
    for (const std::size_t j : chosen_) {
      const std::size_t target = plan.targets[j];
      mark->start = static_cast<std::size_t>(p - buffer.data());
      p = formatRow(p, sourceColumns, text_.columns_.of(target), costs[j], plan.precision, [&](char* out) {
        mark->lastColumn = static_cast<std::size_t>(out - buffer.data());
        return text_.distances_.write(out, from, points[target]);
      });
      ++mark;
    }
    return static_cast<std::size_t>(p - buffer.data());
  }
  for (const std::size_t j : chosen_) {
    const std::size_t target = plan.targets[j];
    p = formatRow(p, sourceColumns, text_.columns_.of(target), costs[j], plan.precision,
                  [&](char* out) { return text_.distances_.write(out, from, points[target]); });
  }
  return static_cast<std::size_t>(p - buffer.data());
}

std::size_t BlockEncoder::matrixRow(std::span<const double> costs, std::vector<char>& buffer) {
  const AnswerPlan& plan = text_.plan();
  const auto length = static_cast<std::size_t>(text_.fixedBlockBytes());
  if (buffer.size() < length) buffer.resize(length);
  char* p = buffer.data();
  if (plan.nearest == 0) {
    if (plan.float32) {
      putValues<float>(costs, p);
    } else {
      putValues<double>(costs, p);
    }
    return length;
  }
  for (std::size_t k = 0; k < plan.nearest; ++k) {
    const bool found = k < chosen_.size();
    const std::int64_t index = found ? static_cast<std::int64_t>(chosen_[k]) : -1;
    std::memcpy(p, &index, sizeof index);
    p = putValue(p + sizeof index, found ? costs[chosen_[k]] : matrixValue(-1.0), plan.float32);
  }
  return length;
}

}  // namespace quorvane
