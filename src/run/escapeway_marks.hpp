// Self-rescuer caches along each escapeway: the cells where a route's cost,
// summed in travel order from its place, first reaches each multiple of a
// spacing, and their table (CSV) or point layer, written with the
// escapeways themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "grid/point.hpp"
#include "run/escapeways_job.hpp"
#include "run/point_text.hpp"

namespace quorvane {

// The marks of a run beyond which escapewayMarks refuses a spacing.
inline constexpr std::uint64_t kMostEscapewayMarks = 10'000'000;

struct EscapewayMark {
  std::size_t place = 0;  // index into the places
  std::int32_t rank = 1;  // 1 or 2: the route of the place's pair
  std::uint64_t k = 0;    // the multiple of the spacing
  double cost = 0;        // the route's cost summed up to `cell`
  Point cell{};
};

// For each place's routes, the first then the second, and each k = 1, 2, ...
// with k times `spacing` below the route's cost, the first cell of the route
// whose summed cost reaches k times `spacing`. Throws InputError when
// `spacing` (which must be positive and finite) gives more than
// kMostEscapewayMarks marks.
std::vector<EscapewayMark> escapewayMarks(const FoundEscapeways& found, double spacing);

// The table: "place,rank,k,cost,x,y", with a name column after place when
// the places have names, one row per mark in their order; x and y as the
// escapeways table writes a place.
std::string escapewayMarksCsv(const FoundEscapeways& found, std::span<const EscapewayMark> marks, PointForm form);

// What the escapeways run writes: the table or lines, the report (its HTML
// given, else none) and the marks.
struct EscapewaysWithMarks {
  std::string output;
  std::string report;
  std::string reportHtml;
  std::string marksPath;
  double spacing = 0;
};

// Writes the escapeways (as writeEscapeways does), the report and the marks:
// every CSV and HTML file as one OutputSet when the escapeways are a table,
// else the lines first and then the marks. Throws as writeEscapeways and
// escapewayMarks do; OutputError for a marks name that is no .csv.
WrittenEscapeways writeEscapewaysWithMarks(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                           const EscapewaysWithMarks& paths, std::size_t& marksWritten);

}  // namespace quorvane
