// The forms an answer can take: CSV text, the same text compressed with zstd,
// or a NumPy matrix; and the plan of a run's answer (its rows and columns).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "grid/geo_reference.hpp"
#include "results/number_format.hpp"

namespace quorvane {

enum class AnswerFormat {
  kCsv,     // "x1,y1,x2,y2,cost,distance" rows
  kCsvZst,  // the same text, one zstd frame for the header and one per block
  kNpy,     // a NumPy matrix: one row per source, one column per target
};

// The format a file name asks for by its ending (.csv, .csv.zst, .npy; any
// case), or nullopt.
std::optional<AnswerFormat> answerFormatOfName(std::string_view fileName);
// The format named by --format: "csv", "csv.zst" or "npy".
std::optional<AnswerFormat> answerFormatNamed(std::string_view name);
const char* answerFormatName(AnswerFormat format);

// What a run's answer holds and how it is written. Blocks are the sources'
// answers, in `sources` order; each lists `targets` in order, or the nearest.
struct AnswerPlan {
  AnswerFormat format = AnswerFormat::kCsv;
  Precision precision;
  bool float32 = false;  // .npy values as float32 rather than float64
  // --max-cost was given: a CSV leaves out the pairs without an answer.
  bool sparse = false;
  // Above 0: each block holds the `nearest` cheapest targets, cheapest first.
  std::size_t nearest = 0;
  // Open-point indices.
  std::vector<std::size_t> sources;
  std::vector<std::size_t> targets;
  // When set, the point columns (and a matrix's axes) are the map positions
  // of the cells' centres on this placement instead of their indices.
  std::optional<GeoReference> mapPlacement;
  // Otherwise, when set, the point columns are the cells' positions on this
  // lattice, as the points file names them (--cell-size, --origin).
  std::optional<CellPlacement> lattice;
  // What a cost in cells and a distance in cells are multiplied by, once
  // each, for the answer's units: the cell size in map units, else 1.
  double costUnit = 1;
  double distanceUnit = 1;
};

}  // namespace quorvane
