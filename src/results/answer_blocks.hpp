// Answer blocks: the bytes of one source's answer in the run's format, and
// the bytes before the first block. Every worker thread encodes its own
// blocks with a BlockEncoder over one shared, read-only AnswerText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "results/answer_format.hpp"
#include "results/row_matches.hpp"
#include "results/row_text.hpp"

namespace quorvane {

// What every block of a run shares: the plan, the point and distance columns.
class AnswerText {
 public:
  AnswerText(const DenseGrid& grid, AnswerPlan plan);

  const AnswerPlan& plan() const { return plan_; }
  const DenseGrid& grid() const { return grid_; }
  // The bytes before the first block: the CSV header (in its own zstd frame
  // for .csv.zst), or the .npy header giving the matrix's shape.
  const std::string& header() const { return header_; }
  // The length of every block where all have one (.npy), else 0.
  std::uint64_t fixedBlockBytes() const;
  // The most bytes one block can take.
  std::uint64_t longestBlockBytes() const;
  // The "x,y," text of open point `i` in the rows.
  std::string_view columnsOf(std::size_t i) const { return columns_.of(i); }
  // The companion of a .npy matrix: the points of its rows and columns, in order.
  std::string axesText() const;

 private:
  friend class BlockEncoder;

  const DenseGrid& grid_;
  AnswerPlan plan_;
  PointColumns columns_;
  DistanceColumn distances_;
  std::string header_;
};

class BlockEncoder {
 public:
  explicit BlockEncoder(const AnswerText& text);
  ~BlockEncoder();
  BlockEncoder(const BlockEncoder&) = delete;
  BlockEncoder& operator=(const BlockEncoder&) = delete;

  // Writes the block of the plan's source number `i` into `buffer` (reused
  // from block to block) and returns its length. `costs[j]` is the answer
  // for target j: -1 when there is none.
  std::size_t encode(std::size_t i, std::span<const double> costs, std::vector<char>& buffer);

 private:
  // With `marks`, also where each row and its last column begin.
  std::size_t csvRows(std::size_t i, std::span<const double> costs, std::vector<char>& buffer,
                      std::vector<RowMarks>* marks = nullptr);
  std::size_t compressedRows(std::size_t i, std::span<const double> costs, std::vector<char>& buffer);
  std::size_t matrixRow(std::span<const double> costs, std::vector<char>& buffer);

  const AnswerText& text_;
  std::vector<std::size_t> chosen_;  // the targets of the block, in order
  std::vector<char> plain_;          // the CSV text of a block before compression
  std::vector<RowMarks> marks_;      // the rows of plain_
  std::vector<double> scaled_;       // a block's costs in map units
  struct Compressor;
  std::unique_ptr<Compressor> compressor_;
};

// The results header as the first frame of a .csv.zst answer: the bytes
// every run, shard and merge of one begins with.
std::string compressedResultsHeader();

// The .npy header for a matrix of `rows` x `columns` of `descr` values.
std::string npyHeader(const std::string& descr, std::size_t rows, std::size_t columns);

// "<output>.axes.csv": the companion that names a matrix's rows and columns.
std::string axesPathFor(const std::string& outputPath);

// Writes the companion that names a matrix's rows and columns (answer's
// axesText) at axesPathFor(outputPath), atomically. Throws OutputError.
void writeAxesFile(const std::string& outputPath, const AnswerText& answer);

}  // namespace quorvane
