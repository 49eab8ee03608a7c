// escapewayMarks and their table, written with the escapeways.
#include "run/escapeway_marks.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "grid/csv_fields.hpp"
#include "results/atomic_file.hpp"
#include "results/number_format.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Ignores case and wants something before the ending, so a bare ".csv" is refused. The cast is
// needed because tolower is undefined for negative char values.
bool endsWithCsv(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.size() > 4 && lower.ends_with(".csv");
}

std::string numberText(double value) {
  char text[32];
  return {text, formatDouble(text, value, Precision{kShortestDigits})};
}

// The multiples of `spacing` below `cost`: k = 1 .. count.
std::uint64_t multiplesBelow(double cost, double spacing) {
  // The comparison is strict: a cost equal to the spacing gets no mark, since its only multiple
  // falls on the route's end.
  if (!(cost > spacing)) return 0;
  // Cost 10 with spacing 3 gives ceil(3.33) - 1 = 3, for marks at 3, 6 and 9; cost 9 gives 2, as 9
  // itself is not below the cost.
  const double ratio = std::ceil(cost / spacing) - 1;
  // Caught before the cast, which is undefined for a double beyond the integer's range. The value
  // returned is over the limit by itself, so escapewayMarks refuses the total.
  if (ratio >= static_cast<double>(kMostEscapewayMarks)) return kMostEscapewayMarks + 1;
  auto count = static_cast<std::uint64_t>(ratio);
  // The quotient rounded: count exactly the k with k times spacing below cost.
  while (static_cast<double>(count + 1) * spacing < cost) ++count;
  while (count > 0 && !(static_cast<double>(count) * spacing < cost)) --count;
  return count;
}

// Walks the route once: `due` rises with k, so `at` never has to go back. One dear step can pass
// several multiples and give one cell several marks: with reached {0, 5} and spacing 2, k = 1 and
// k = 2 both land on the second cell.
void markRoute(const Escapeway& route, std::size_t place, std::int32_t rank, double spacing,
               std::vector<EscapewayMark>& marks) {
  const std::uint64_t count = multiplesBelow(route.cost, spacing);
  std::size_t at = 0;
  for (std::uint64_t k = 1; k <= count; ++k) {
    const double due = static_cast<double>(k) * spacing;
    while (route.reached[at] < due) ++at;  // the refuge's cost is above due
    // The cost stored is the cell's own sum, which may exceed the multiple that was due.
    marks.push_back({place, rank, k, route.reached[at], route.cells[at]});
  }
}

}  // namespace

std::vector<EscapewayMark> escapewayMarks(const FoundEscapeways& found, double spacing) {
  // The marks are counted before the list is reserved, so a spacing that is far too small is
  // refused without allocating for it.
  std::uint64_t total = 0;
  for (const EscapewayPair& pair : found.pairs) {
    for (const Escapeway* route : {&pair.first, &pair.second}) {
      if (!route->cells.empty()) total += multiplesBelow(route->cost, spacing);
    }
  }
  if (total > kMostEscapewayMarks) {
    throw InputError("--marks " + numberText(spacing) + " puts more than " + std::to_string(kMostEscapewayMarks) +
                     " marks on the escapeways; give a larger spacing");
  }
  std::vector<EscapewayMark> marks;
  marks.reserve(total);
  for (std::size_t k = 0; k < found.pairs.size(); ++k) {
    const EscapewayPair& pair = found.pairs[k];
    if (!pair.first.cells.empty()) markRoute(pair.first, k, 1, spacing, marks);
    if (!pair.second.cells.empty()) markRoute(pair.second, k, 2, spacing, marks);
  }
  return marks;
}

std::string escapewayMarksCsv(const FoundEscapeways& found, std::span<const EscapewayMark> marks, PointForm form) {
  // One named source is enough to give every row the name column, which keeps the column count the
  // same throughout.
  const bool named = std::any_of(found.ends.sources.begin(), found.ends.sources.end(),
                                 [](const ListedCell& place) { return !place.name.empty(); });
  std::string text = named ? "place,name,rank,k,cost,x,y\n" : "place,rank,k,cost,x,y\n";
  for (const EscapewayMark& mark : marks) {
    text += std::to_string(mark.place);
    if (named) text += ',' + quotedField(found.ends.sources[mark.place].name);
    const PlaceText at = escapewayPlaceText(found, mark.cell, form);
    text += ',' + std::to_string(mark.rank) + ',' + std::to_string(mark.k) + ',' + numberText(mark.cost) + ',' + at.x +
            ',' + at.y + '\n';
  }
  return text;
}

WrittenEscapeways writeEscapewaysWithMarks(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                           const EscapewaysWithMarks& paths, std::size_t& marksWritten) {
  // Runs before anything is written, so a refused spacing leaves no file behind. The same holds
  // for the check of the marks' name below.
  const std::vector<EscapewayMark> marks = escapewayMarks(found, paths.spacing);
  marksWritten = marks.size();
  if (!endsWithCsv(paths.marksPath)) {
    throw OutputError("cannot write the marks to " + quotedName(paths.marksPath) + ": name them .csv");
  }
  const std::string table = escapewayMarksCsv(found, marks, form);
  if (!endsWithCsv(paths.output)) {
    // If this throws, the marks file is not begun; if the marks fail afterwards, the lines are
    // already written.
    const WrittenEscapeways written = writeEscapeways(found, form, limit, paths.output);
    AtomicFile file(paths.marksPath, "escapeway marks");
    file.write(table);
    file.commit();
    return written;
  }
  // Every file is filled before the one commit, so an error while writing any of them comes before
  // that commit.
  OutputSet set;
  set.add(paths.output, "escapeways table").write(escapewaysCsv(found, form, limit));
  if (!paths.report.empty()) set.add(paths.report, "escapeways report").write(paths.reportHtml);
  set.add(paths.marksPath, "escapeway marks").write(table);
  set.commit();
  // The second figure counts route lines, and a table has none.
  return {found.pairs.size(), 0};
}

}  // namespace quorvane
