// Reading every kind of list of points onto the grid's cells.
#include "run/read_cells.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "gis/cell_snapping.hpp"
#include "gis/gis_support.hpp"
#include "gis/map_points_csv.hpp"
#include "grid/csv_fields.hpp"
#include "grid/open_points.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

std::vector<MapPoint> vectorLayerPoints(const std::string& path, const GeoReference& geo) {
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) throw InputError(quotedName(path) + " is a vector layer, but " + missingGisSupport());
  if (namesSpecialFile(path)) {
    throw InputError("cannot read points " + quotedName(path) + ": it is " + kindName(lookUpFile(path, true).kind) +
                     ", not a vector file");
  }
  return gis->readMapPointsOnGrid(path, geo.projectionWkt);
}

std::vector<ListedCell> snapped(const std::vector<MapPoint>& points, const PointsGrid& grid) {
  const std::vector<Point> cells = snapToCells(points, grid.geo, grid.cells);
  std::vector<ListedCell> listed;
  listed.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    listed.push_back(ListedCell{cells[i], points[i].label, points[i].name});
  }
  return listed;
}

// The names a list of cell indices gives its rows, by line number, when its
// header names a column `name` (in any case); none otherwise.
std::vector<std::string> namesByLine(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::vector<std::string> header = splitQuotedFields(text.substr(0, text.find('\n')));
  const auto column = std::find_if(header.begin(), header.end(), [](const std::string& field) {
    return field.size() == 4 &&
           std::equal(field.begin(), field.end(), "name", [](unsigned char a, char b) { return std::tolower(a) == b; });
  });
  if (column == header.end()) return {};
  const auto index = static_cast<std::size_t>(column - header.begin());
  std::vector<std::string> names;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    std::vector<std::string> fields = splitQuotedFields(line);
    if (names.size() <= lineNumber) names.resize(lineNumber + 1);
    if (index < fields.size()) names[lineNumber] = std::move(fields[index]);
  });
  return names;
}

// The cells a file names, by its kind.
std::vector<ListedCell> cellsOfFile(const std::string& path, const PointsGrid& grid, const std::atomic<bool>* stop) {
  if (namesVectorLayer(path)) return snapped(vectorLayerPoints(path, grid.geo), grid);
  const std::string text = readPointListText(
      path, stop, static_cast<std::uint64_t>(grid.geo.width) * static_cast<std::uint64_t>(grid.geo.height));
  if (namesMapColumns(text)) return snapped(parseMapPointsCsv(text, path), grid);
  std::vector<ListedCell> listed;
  const std::vector<std::string> names = namesByLine(text);
  for (const ListedPoint& point : parsePointListText(text, path)) {
    listed.push_back(ListedCell{point.position, path + ":" + std::to_string(point.line),
                                point.line < names.size() ? names[point.line] : std::string()});
  }
  return listed;
}

// The one point an option's X,Y names.
ListedCell cellOfText(const PointsGiven& given, const PointsGrid& grid) {
  if (given.form == PointForm::kCells) {
    const std::optional<Point> cell = parseCellText(given.text);
    if (!cell) {
      throw InputError(given.option + " " + given.text +
                       ": cell indices are two whole numbers; give map coordinates with --coords map");
    }
    return ListedCell{*cell, ""};
  }
  const MapPoint point{*parseMapPointText(given.text), given.option};
  return ListedCell{snapToCells({point}, grid.geo, grid.cells).front(), given.option};
}

}  // namespace

bool namesVectorLayer(const std::string& path) {
  static constexpr std::array<std::string_view, 8> kEndings = {".gpkg", ".shp", ".geojson", ".json",
                                                               ".fgb",  ".kml", ".gml",     ".gpx"};
  std::string ending = std::filesystem::path(path).extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kEndings.begin(), kEndings.end(), ending) != kEndings.end();
}

std::vector<ListedCell> readCells(const PointsGiven& given, const PointsGrid& grid, const std::atomic<bool>* stop) {
  std::vector<ListedCell> listed;
  if (!given.option.empty() && looksLikePointText(given.text)) {
    listed.push_back(cellOfText(given, grid));
  } else {
    listed = cellsOfFile(given.text, grid, stop);
    if (listed.empty() && !given.option.empty()) {
      throw InputError(given.option + " " + quotedName(given.text) + " names no points");
    }
  }
  if (!given.openIn.empty()) {
    for (const ListedCell& cell : listed) {
      requireOpenCell(cell, grid.cells, static_cast<std::size_t>(grid.geo.width), given.openIn, given.role);
    }
  }
  return listed;
}

void requireOpenCell(const ListedCell& listed, std::span<const std::int32_t> cells, std::size_t width,
                     const std::string& gridPath, const std::string& role) {
  if (openCellIndex(cells, width, listed.cell)) return;
  const std::size_t height = width == 0 ? 0 : cells.size() / width;
  const Point p = listed.cell;

  // A listed point outside the rectangle can be left but never entered, and
  // a sweep toward targets or a surface covers the rectangle only.
  if (p.x < 0 || p.y < 0 || static_cast<std::size_t>(p.x) >= width || static_cast<std::size_t>(p.y) >= height) {
    throw InputError(endpointPrefix(listed) + (role.empty() ? "" : role + " ") + pointText(p) +
                     " lies outside the rectangle (0,0)..(" + std::to_string(width - 1) + "," +
                     std::to_string(height - 1) + ") of " + quotedName(gridPath));
  }
  throw InputError(endpointPrefix(listed) + notOpenPointText(p, cells, width, gridPath));
}

Point soleEndpoint(const std::vector<ListedCell>& endpoints, const std::string& given, const std::string& option) {
  if (endpoints.size() != 1) {
    throw InputError(option + " " + quotedName(given) + " names " + std::to_string(endpoints.size()) +
                     " points; it takes one");
  }
  return endpoints.front().cell;
}

std::string endpointPrefix(const ListedCell& endpoint) {
  return endpoint.where.empty() ? std::string() : endpoint.where + ": ";
}

}  // namespace quorvane
