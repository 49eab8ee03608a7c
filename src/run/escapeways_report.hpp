// The escapeways report: one self-contained HTML page a safety engineer can
// print and file (the inputs, a summary of the statuses, the picture inline,
// and every place's row, worst first, sortable by its headers), written with
// the table as one set of outputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/escapeways_job.hpp"
#include "run/point_text.hpp"

namespace quorvane {

// What the page names beside the rows: the inputs as the user gave them.
struct EscapewaysReportInputs {
  std::string input;
  std::string from;
  std::string to;
  std::string table;  // the output the rows are also written to
  std::optional<double> limit;
  // An SVG document drawn into the page as it is (its XML declaration left
  // out); empty for none, when `pictureNote` is said in its place.
  std::string picture;
  std::string pictureNote;
};

// The order of the report's rows: none, over, one, ok; of one status the
// dearer first (the dearest route of each pair), then the places' order.
std::vector<std::size_t> worstFirst(const std::vector<EscapewayRow>& rows);

// The page. Every text from the user (names, paths) is escaped; nothing in
// it refers to a file or an address outside it.
std::string escapewaysReportHtml(const FoundEscapeways& found, const std::vector<EscapewayRow>& rows,
                                 const EscapewaysReportInputs& inputs);

// Text made safe inside an HTML element or a quoted attribute.
std::string htmlText(std::string_view text);

// Writes the table (escapewaysCsv) to `tablePath` and `html` to `reportPath`
// through one OutputSet: both put in place together, or neither. Throws
// OutputError.
WrittenEscapeways writeEscapewaysWithReport(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                            const std::string& tablePath, const std::string& reportPath,
                                            const std::string& html);

}  // namespace quorvane
