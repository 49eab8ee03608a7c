// The escapeways report's page: its style and sorting script inline, the
// picture inline as SVG, the rows worst first.
#include "run/escapeways_report.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "results/atomic_file.hpp"
#include "results/number_format.hpp"

namespace quorvane {
namespace {

// Builds the page by appending HTML to one growing string: escapewaysReportHtml adds the inputs,
// the summary, the picture and the table in turn, then the script. Attributes tie the parts
// together: the style colours rows by data-status, and the script sorts on data-value and falls
// back on data-order, so a change to a name must be made on both sides. worstFirst sets the order
// the rows are written in, and that position becomes data-order. Writing to disk is a separate
// step that takes the finished HTML and makes the table anew from the same pairs.
constexpr const char* kStyle = R"(
body{font-family:sans-serif;margin:2em;color:#111}
h1{font-size:1.5em;margin-bottom:.2em}
dl.inputs{display:grid;grid-template-columns:max-content auto;gap:.2em 1em}
dl.inputs dt{font-weight:bold}
dl.inputs dd{margin:0;font-family:monospace;word-break:break-all}
table{border-collapse:collapse;margin:.5em 0}
th,td{border:1px solid #999;padding:.2em .5em;text-align:left}
td.number{text-align:right;font-variant-numeric:tabular-nums}
#places th{cursor:pointer;background:#eee;user-select:none}
#places th[aria-sort=ascending]::after{content:" \25B2"}
#places th[aria-sort=descending]::after{content:" \25BC"}
tr[data-status=none]{background:#f8c8c8}
tr[data-status=over]{background:#fbdcb4}
tr[data-status=one]{background:#fbf0b4}
figure{margin:1em 0}
figure svg{max-width:100%;height:auto}
p.note{font-style:italic}
@media print{
body{margin:0;font-size:10pt}
.hint{display:none}
#places th{cursor:auto;background:none}
#places th::after{content:none !important}
thead{display:table-header-group}
tr{break-inside:avoid}
figure{break-inside:avoid}
tr[data-status]{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
)";

// Sorts the rows by a header's column when it is clicked (again: the other
// way); numbers by their data-value, an empty one last; a tie keeps the
// worst-first order. `?sort=KEY` clicks the header of that key as the page
// opens (twice when given twice).
constexpr const char* kScript = R"(
(function () {
  var table = document.getElementById("places");
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  function valueOf(cell, numeric) {
    var v = cell.hasAttribute("data-value") ? cell.getAttribute("data-value") : cell.textContent;
    if (!numeric) return v;
    return v === "" ? Infinity : Number(v);
  }
  function sortBy(th) {
    var column = th.cellIndex;
    var numeric = th.getAttribute("data-type") === "number";
    var ascending = th.getAttribute("aria-sort") !== "ascending";
    for (var i = 0; i < heads.length; i++) heads[i].removeAttribute("aria-sort");
    th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = valueOf(a.cells[column], numeric), y = valueOf(b.cells[column], numeric);
      var d = x < y ? -1 : x > y ? 1 : 0;
      if (!ascending) d = -d;
      return d !== 0 ? d : Number(a.getAttribute("data-order")) - Number(b.getAttribute("data-order"));
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }
  for (var i = 0; i < heads.length; i++) heads[i].addEventListener("click", function () { sortBy(this); });
  new URLSearchParams(window.location.search).getAll("sort").forEach(function (key) {
    var th = table.querySelector('th[data-key="' + key + '"]');
    if (th) th.click();
  });
})();
)";

// The severity used by worstFirst and as the status column's sort value. It differs from the
// enum's own numbering, where kOk is 0, so casting the status would not give this order.
int statusRank(EscapewayStatus status) {
  switch (status) {
    case EscapewayStatus::kNone:
      return 0;
    case EscapewayStatus::kOver:
      return 1;
    case EscapewayStatus::kOne:
      return 2;
    case EscapewayStatus::kOk:
      return 3;
  }
  // Reached only by a value outside the enumerators, which then sorts after ok. With no default
  // case, a compiler can warn when a new status is left out above.
  return 4;
}

std::string numberText(double value) {
  char text[32];
  return {text, formatDouble(text, value, Precision{kShortestDigits})};
}

// "<dt>label</dt><dd>value</dd>"
void addInput(std::string& page, const char* label, const std::string& value) {
  // The label goes in unescaped, so it must be a literal without markup characters; only the value
  // is escaped.
  page += "<dt>";
  page += label;
  page += "</dt><dd>" + htmlText(value) + "</dd>\n";
}

void addInputs(std::string& page, const EscapewaysReportInputs& inputs) {
  page += "<section><h2>Inputs</h2>\n<dl class=\"inputs\">\n";
  addInput(page, "Grid", inputs.input);
  addInput(page, "Places (--from)", inputs.from);
  addInput(page, "Refuges (--to)", inputs.to);
  addInput(page, "Limit (--limit)", inputs.limit ? numberText(*inputs.limit) : std::string("none"));
  addInput(page, "Table (-o)", inputs.table);
  page += "</dl></section>\n";
}

void addSummary(std::string& page, const std::vector<EscapewayRow>& rows) {
  // Indexed by the enum's underlying values, 0 to 3. A fifth status would write past the end
  // unless this array and the kinds below grow with it.
  std::array<std::size_t, 4> counts{};
  for (const EscapewayRow& row : rows) ++counts[static_cast<std::size_t>(row.status)];
  const auto count = [&](EscapewayStatus status) { return std::to_string(counts[static_cast<std::size_t>(status)]); };
  page += "<section><h2>Summary</h2>\n<table id=\"summary\">\n";
  page +=
      "<tr><th>places</th><td class=\"number\" data-count=\"places\">" + std::to_string(rows.size()) + "</td></tr>\n";
  // The order the statuses are shown in, apart from both the enum's order and the severity rank.
  // Each row has one status, so these four counts add up to the places row above them.
  const std::array<std::pair<EscapewayStatus, const char*>, 4> kinds{{
      {EscapewayStatus::kOk, "two escapeways within the limit"},
      {EscapewayStatus::kOne, "one escapeway only"},
      {EscapewayStatus::kNone, "no refuge reached"},
      {EscapewayStatus::kOver, "a route over the limit"},
  }};
  for (const auto& [status, meaning] : kinds) {
    const std::string name = escapewayStatusName(status);
    page += "<tr data-status=\"" + name + "\"><th>" + name + " (" + meaning +
            ")</th><td class=\"number\" data-count=\"" + name + "\">" + count(status) + "</td></tr>\n";
  }
  page += "</table></section>\n";
}

void addPicture(std::string& page, const EscapewaysReportInputs& inputs) {
  page += "<section><h2>Picture</h2>\n";
  // Without a picture the section still appears, with the note as its text, so the reader learns
  // why there is none.
  if (inputs.picture.empty()) {
    page += "<p class=\"note\" id=\"no-picture\">" + htmlText(inputs.pictureNote) + "</p>\n</section>\n";
    return;
  }
  std::string_view svg = inputs.picture;
  // An XML declaration may stand only at the start of an XML document, not within HTML. For one
  // ending in "?>", the 2 steps over those two characters, so the text goes on just after them.
  if (svg.starts_with("<?xml")) svg.remove_prefix(std::min(svg.size(), svg.find("?>") + 2));
  page += "<figure>\n";
  // Appended as markup, without htmlText, since escaping would show the SVG's source in place of
  // the drawing.
  page += svg;
  page +=
      "\n<figcaption>Cells coloured by their cost to the nearest refuge; each place's two escapeways drawn, "
      "places labelled with their status where it is not ok.</figcaption>\n</figure>\n</section>\n";
}

std::string placeName(const FoundEscapeways& found, std::size_t k) {
  const std::string& name = found.ends.sources[k].name;
  // The fallback uses the place's index from 0 in the input order, not its position in the sorted
  // table: the third place without a name is "place 2" wherever its row lands.
  return name.empty() ? "place " + std::to_string(k) : name;
}

// A refuge cell: its name when it has one, its index as the sort value.
std::string refugeCell(const FoundEscapeways& found, const std::string& index) {
  // The script reads an empty data-value as Infinity, so a missing refuge comes last in ascending
  // order.
  if (index.empty()) return "<td class=\"number\" data-value=\"\"></td>";
  // The index must be decimal text, as std::stoul throws on anything else. With index "3" and a
  // fourth target named "North", the cell shows North but sorts as 3; a name list that is too
  // short, or an empty name, shows 3 itself.
  const std::size_t k = std::stoul(index);
  const bool named = k < found.ends.targetNames.size() && !found.ends.targetNames[k].empty();
  return "<td data-value=\"" + index + "\">" + htmlText(named ? found.ends.targetNames[k] : index) + "</td>";
}

// The text is used unescaped both as the attribute and as the content, so it must be number text
// or empty.
std::string numberCell(const std::string& text) {
  return "<td class=\"number\" data-value=\"" + text + "\">" + text + "</td>";
}

// k is the place's index into the sources and order its position in the worst-first list. The
// cells must follow the order of the heads in addTable, because the script finds a column by its
// header's cell index.
void addRow(std::string& page, const FoundEscapeways& found, const EscapewayRow& row, std::size_t k,
            std::size_t order) {
  const std::string status = escapewayStatusName(row.status);
  page += "<tr data-status=\"" + status + "\" data-order=\"" + std::to_string(order) + "\" data-place=\"" +
          std::to_string(k) + "\">";
  page += "<td>" + htmlText(placeName(found, k)) + "</td>";
  page += numberCell(row.x) + numberCell(row.y);
  page += refugeCell(found, row.refuge1) + numberCell(row.cost1);
  page += refugeCell(found, row.refuge2) + numberCell(row.cost2);
  // The rank is the sort value, so ascending order gives none, over, one, ok rather than the
  // alphabetical order of the names.
  page += "<td data-value=\"" + std::to_string(statusRank(row.status)) + "\">" + status + "</td></tr>\n";
}

void addTable(std::string& page, const FoundEscapeways& found, const std::vector<EscapewayRow>& rows) {
  page +=
      "<section><h2>Places</h2>\n<p class=\"hint\">Worst first; click a header to sort by it "
      "(again for the other way).</p>\n<table id=\"places\">\n<thead><tr>";
  // The keys are also what ?sort= accepts. Status and the refuges are of type number because their
  // data-value is a rank or an index. Places compare as text, so "place 10" comes before "place
  // 2".
  const std::array<std::pair<const char*, const char*>, 8> heads{{{"place", "text"},
                                                                  {"x", "number"},
                                                                  {"y", "number"},
                                                                  {"refuge1", "number"},
                                                                  {"cost1", "number"},
                                                                  {"refuge2", "number"},
                                                                  {"cost2", "number"},
                                                                  {"status", "number"}}};
  for (const auto& [key, type] : heads) {
    page += std::string("<th data-key=\"") + key + "\" data-type=\"" + type + "\">" + key + "</th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  const std::vector<std::size_t> order = worstFirst(rows);
  for (std::size_t i = 0; i < order.size(); ++i) addRow(page, found, rows[order[i]], order[i], i);
  page += "</tbody>\n</table></section>\n";
}

}  // namespace

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b" becomes
// "a&lt;b". Text that is already escaped would be escaped twice, so call it once per value.
std::string htmlText(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        safe += "&amp;";
        break;
      case '<':
        safe += "&lt;";
        break;
      case '>':
        safe += "&gt;";
        break;
      case '"':
        safe += "&quot;";
        break;
      case '\'':
        safe += "&#39;";
        break;
      default:
        safe += c;
    }
  }
  return safe;
}

std::vector<std::size_t> worstFirst(const std::vector<EscapewayRow>& rows) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices, leaving the rows parallel to the places. Rows of ok 5, none, over 12 and ok 9
  // give 1, 2, 3, 0. Stability keeps equal rows in input order, as with the none rows, whose
  // dearest cost is infinite for all.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const int ra = statusRank(rows[a].status);
    const int rb = statusRank(rows[b].status);
    if (ra != rb) return ra < rb;
    return rows[a].dearest > rows[b].dearest;
  });
  return order;
}

// The rows must be parallel to the sources in found, since a row's index also looks up its place's
// name.
std::string escapewaysReportHtml(const FoundEscapeways& found, const std::vector<EscapewayRow>& rows,
                                 const EscapewaysReportInputs& inputs) {
  const std::string title = "Escapeways: " + htmlText(inputs.input);
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                     "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  page +=
      "<p>Each place's two routes of least total cost to two different refuges that share no cell but the "
      "place.</p>\n";
  addInputs(page, inputs);
  addSummary(page, rows);
  addPicture(page, inputs);
  addTable(page, found, rows);
  // The script runs as soon as it is parsed and looks up the places table at once, so it has to
  // follow the table.
  page += "<script>";
  page += kScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

// The table is made here from form and limit, while html arrives finished. Its rows must have been
// made with the same two values, or the page and the table will disagree.
WrittenEscapeways writeEscapewaysWithReport(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                            const std::string& tablePath, const std::string& reportPath,
                                            const std::string& html) {
  OutputSet set;
  set.add(tablePath, "escapeways table").write(escapewaysCsv(found, form, limit));
  set.add(reportPath, "escapeways report").write(html);
  // Comes after both writes, so a failure in either one leaves neither output put in place.
  set.commit();
  // No routes are written as lines here, hence the 0.
  return {found.pairs.size(), 0};
}

}  // namespace quorvane
