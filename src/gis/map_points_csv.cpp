// The CSV map-point reader: its lines and fields through the one field
// scanner (csv_fields.hpp), with the quotes its labels may carry.
#include "gis/map_points_csv.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "grid/csv_fields.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// Turns CSV text whose header names X and Y into labelled map points, and reads a single "X,Y"
// argument with the same number check. The header is resolved once into column positions; each
// data line is then split and those positions are looked up in it. No state is kept between calls,
// and a line with a missing or unreadable coordinate ends the whole parse with an InputError.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The byte order mark would otherwise stick to the first column's name, and an X standing there
// would not match. In text without a newline, find gives npos and substr returns everything.
std::string_view firstLine(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text.substr(0, text.find('\n'));
}

bool sameName(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads as many characters from b as a
  // has. The unsigned char parameters keep bytes above 127 from reaching tolower as negative
  // values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char l, unsigned char r) {
           return std::tolower(l) == std::tolower(r);
         });
}

// The column named `name` exactly, else the first named so in another case.
std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, std::string_view name) {
  // Two passes let an exact match win wherever it stands: in the header "x,X", asking for X gives
  // column 1, not 0.
  auto found = std::find(header.begin(), header.end(), name);
  if (found == header.end()) {
    found = std::find_if(header.begin(), header.end(), [&](const std::string& h) { return sameName(h, name); });
  }
  if (found == header.end()) return std::nullopt;
  return static_cast<std::size_t>(found - header.begin());
}

std::optional<double> finiteNumber(std::string_view text) {
  double value = 0;
  if (realNumberField(text, value) != FieldStatus::kOk || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct MapColumns {
  std::size_t x = 0;
  std::size_t y = 0;
  std::optional<std::size_t> name;
};

MapColumns mapColumnsOf(std::string_view header, const std::string& path) {
  const std::vector<std::string> names = splitQuotedFields(header);
  const std::optional<std::size_t> x = columnNamed(names, "X");
  const std::optional<std::size_t> y = columnNamed(names, "Y");
  if (!x || !y) throw InputError(path + ": the header line names no " + (x ? "Y" : "X") + " column");
  return MapColumns{*x, *y, columnNamed(names, "name")};
}

MapXY positionOf(std::string_view line, MapColumns columns, const std::string& label) {
  const std::vector<std::string> fields = splitQuotedFields(line);
  double xy[2] = {0, 0};
  const std::size_t wanted[2] = {columns.x, columns.y};
  for (int axis = 0; axis < 2; ++axis) {
    const char* name = axis == 0 ? "X" : "Y";
    // A line may have fewer fields than the header. With X in column 0 and Y in column 3, a line
    // of two fields passes for X and is refused here for Y.
    if (wanted[axis] >= fields.size()) throw InputError(label + ": no " + name + " value");
    const std::optional<double> value = finiteNumber(fields[wanted[axis]]);
    if (!value) throw InputError(label + ": " + name + " is not a number: \"" + fields[wanted[axis]] + "\"");
    xy[axis] = *value;
  }
  return MapXY{xy[0], xy[1]};
}

}  // namespace

std::optional<MapXY> parseMapPointText(std::string_view text) {
  // Given on the command line, a point holds no blanks: "3, 4" names a file.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; })) return std::nullopt;
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<double> x = finiteNumber(text.substr(0, comma));
  const std::optional<double> y = finiteNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return MapXY{*x, *y};
}

bool namesMapColumns(std::string_view text) {
  const std::vector<std::string> names = splitQuotedFields(firstLine(text));
  // Stricter than columnNamed: the header "x,y" gives false here, though parseMapPointsCsv accepts
  // it.
  const auto named = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  return named("X") && named("Y");
}

std::vector<MapPoint> parseMapPointsCsv(std::string_view text, const std::string& path) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (text.empty()) throw InputError(path + ": the file is empty; expected a header line naming X and Y");
  const MapColumns columns = mapColumnsOf(text.substr(0, text.find('\n')), path);
  std::vector<MapPoint> points;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    std::string label = path + ":" + std::to_string(lineNumber);
    const MapXY position = positionOf(line, columns, label);
    std::string name;
    if (columns.name) {
      // The line is split a second time because positionOf hands back only the numbers. A line too
      // short to reach the name column leaves the name empty and is no error.
      std::vector<std::string> fields = splitQuotedFields(line);
      if (*columns.name < fields.size()) name = std::move(fields[*columns.name]);
    }
    points.push_back(MapPoint{position, std::move(label), std::move(name)});
  });
  return points;
}

std::vector<MapPoint> readMapPointsCsv(const std::string& path) {
  return parseMapPointsCsv(readPointListText(path), path);
}

}  // namespace quorvane
