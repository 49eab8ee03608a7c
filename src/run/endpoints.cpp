// Reading an endpoint option: a point as text, or a file of points.
#include "run/endpoints.hpp"

#include <charconv>

#include "gis/cell_snapping.hpp"
#include "gis/map_points_csv.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Resolves an option's text to grid cells by trying it as a point first and as a file only when
// both point parsers reject it. Map points are snapped to cells here, while cell indices pass
// through unchecked against the grid. Each result carries the origin that endpointPrefix later
// turns into a message's opening.
std::optional<Point> parseCellText(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  Point p;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto x = std::from_chars(begin, begin + comma, p.x);
  const auto y = std::from_chars(begin + comma + 1, end, p.y);
  // Both numbers must use up their whole side of the first comma: "3.5,4" stops at the point and
  // "3,4,5" leaves ",5", so both give nullopt, as does a value too large for the field.
  if (x.ec != std::errc() || x.ptr != begin + comma || y.ec != std::errc() || y.ptr != end) return std::nullopt;
  return p;
}

bool looksLikePointText(const std::string& given) {
  return parseCellText(given).has_value() || parseMapPointText(given).has_value();
}

bool isCellText(const std::string& given, PointForm form) {
  return form == PointForm::kCells && parseCellText(given).has_value();
}

std::vector<ListedCell> readEndpoints(const std::string& given, PointForm form, const EndpointGrid& grid,
                                      const std::string& option, const std::atomic<bool>* stop) {
  if (looksLikePointText(given)) {
    if (form == PointForm::kCells) {
      const std::optional<Point> cell = parseCellText(given);
      if (!cell) {
        throw InputError(option + " " + given +
                         ": cell indices are two whole numbers; give map coordinates with --coords map");
      }
      return {ListedCell{*cell, ""}};
    }
    // The dereference relies on parseMapPointText accepting whatever parseCellText does, since
    // either one lets text reach this branch.
    const MapPoint point{*parseMapPointText(given), option};
    return {ListedCell{snapToCells({point}, grid.geo, grid.cells).front(), option}};
  }
  std::vector<ListedCell> listed = readListedCells(given, grid.geo, grid.cells, stop);
  if (listed.empty()) throw InputError(option + " " + quotedName(given) + " names no points");
  return listed;
}

Point soleEndpoint(const std::vector<ListedCell>& endpoints, const std::string& given, const std::string& option) {
  // An empty list is refused too, so front() below has an element.
  if (endpoints.size() != 1) {
    throw InputError(option + " " + quotedName(given) + " names " + std::to_string(endpoints.size()) +
                     " points; it takes one");
  }
  return endpoints.front().cell;
}

std::string endpointPrefix(const ListedCell& endpoint) {
  // A snapped map point carries its option, giving "--from: ".
  return endpoint.where.empty() ? std::string() : endpoint.where + ": ";
}

}  // namespace quorvane
