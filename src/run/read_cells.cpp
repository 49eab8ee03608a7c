// Reading every kind of list of points onto the grid's cells.
#include "run/read_cells.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>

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

std::vector<MapPoint> vectorLayerPoints(const std::string& path, const GeoReference& geo,
                                        const std::string& nameField) {
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) throw InputError(quotedName(path) + " is a vector layer, but " + missingGisSupport());
  if (namesSpecialFile(path)) {
    throw InputError("cannot read points " + quotedName(path) + ": it is " + kindName(lookUpFile(path, true).kind) +
                     ", not a vector file");
  }
  return gis->readMapPointsOnGrid(path, geo.projectionWkt, nameField);
}

std::vector<ListedCell> snapped(const std::vector<MapPoint>& points, const PointsGrid& grid) {
  const std::vector<Point> cells = snapToCells(points, grid.geo, grid.cells);
  std::vector<ListedCell> listed;
  listed.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    listed.push_back(ListedCell{cells[i], points[i].label, points[i].name});
  return listed;
}

// The `field` column of each data line of a CSV, in line order, with the
// line's number; throws InputError naming the file when the header names no
// such column, and the line when a row stops short of it. With no field
// named, a column `name` (in any case) where the header has one, and rows
// short of it unnamed; none otherwise.
std::vector<std::pair<std::size_t, std::string>> namesOfRows(std::string_view text, const std::string& path,
                                                             const std::string& field) {
  std::string_view header = text.substr(0, text.find('\n'));
  if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
  const std::vector<std::string> columns = splitQuotedFields(header);
  const bool named = !field.empty();
  const auto found =
      named ? std::find(columns.begin(), columns.end(), field)
            : std::find_if(columns.begin(), columns.end(), [](const std::string& column) {
                return column.size() == 4 && std::equal(column.begin(), column.end(), "name",
                                                        [](unsigned char a, char b) { return std::tolower(a) == b; });
              });
  if (found == columns.end()) {
    if (!named) return {};
    throw InputError(escapedText(path) + ": the header line names no column \"" + escapedText(field) +
                     "\" to name its points by (--name-field)");
  }
  const auto column = static_cast<std::size_t>(found - columns.begin());
  std::vector<std::pair<std::size_t, std::string>> names;
  forEachDataLine(text, [&](std::string_view line, std::size_t lineNumber) {
    std::vector<std::string> fields = splitQuotedFields(line);
    if (column >= fields.size()) {
      if (!named) return;
      throw InputError(escapedText(path) + ":" + std::to_string(lineNumber) + ": no " + escapedText(field) + " value");
    }
    names.emplace_back(lineNumber, std::move(fields[column]));
  });
  return names;
}

// `listed`, read from the CSV `text` at `path`, each named by its row's
// `field`: the rows of a map-points CSV are its data lines one for one, a
// cell list's are found by their line.
void nameRows(std::vector<ListedCell>& listed, std::string_view text, const std::string& path, const std::string& field,
              const std::vector<std::size_t>* lines) {
  const std::vector<std::pair<std::size_t, std::string>> names = namesOfRows(text, path, field);
  std::size_t next = 0;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const std::size_t line = lines == nullptr ? names[k].first : (*lines)[k];
    while (next < names.size() && names[next].first < line) ++next;
    if (next < names.size() && names[next].first == line) listed[k].name = names[next].second;
  }
}

// `position`, named as cell indices at `where` ("list.csv:4", "--from"),
// as the cell it names on the grid's lattice.
Point onLattice(Point position, const PointsGrid& grid, const std::string& where) {
  if (grid.lattice.standard()) return position;
  const std::optional<Point> cell = latticeCell(grid.lattice, position.x, position.y);
  if (!cell) {
    throw InputError(where + ": " + pointText(position) + " lies off the lattice of the points file (--cell-size " +
                     shortestText(grid.lattice.cellSize) + " --origin " + shortestText(grid.lattice.originX) + "," +
                     shortestText(grid.lattice.originY) + ")");
  }
  return *cell;
}

// The cells a file names, by its kind.
std::vector<ListedCell> cellsOfFile(const std::string& path, const PointsGrid& grid, const std::string& nameField,
                                    const std::atomic<bool>* stop) {
  if (namesVectorLayer(path)) return snapped(vectorLayerPoints(path, grid.geo, nameField), grid);
  const std::string text = readPointListText(
      path, stop, static_cast<std::uint64_t>(grid.geo.width) * static_cast<std::uint64_t>(grid.geo.height));
  return readCellsOfText(text, path, grid, nameField);
}

// The header line's columns, a UTF-8 byte order mark skipped.
std::vector<std::string> headerColumns(std::string_view text) {
  std::string_view header = text.substr(0, text.find('\n'));
  if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
  return splitQuotedFields(header);
}

}  // namespace

bool headerNamesColumn(std::string_view text, const std::string& field) {
  const std::vector<std::string> columns = headerColumns(text);
  return std::find(columns.begin(), columns.end(), field) != columns.end();
}

std::vector<ListedCell> readCellsOfText(std::string_view text, const std::string& path, const PointsGrid& grid,
                                        const std::string& nameField) {
  if (namesMapColumns(text)) {
    std::vector<ListedCell> listed = snapped(parseMapPointsCsv(text, path), grid);
    if (!nameField.empty()) nameRows(listed, text, path, nameField, nullptr);
    return listed;
  }
  std::vector<ListedCell> listed;
  std::vector<std::size_t> lines;
  for (const ListedPoint& point : parsePointListText(text, path)) {
    const std::string where = path + ":" + std::to_string(point.line);
    listed.push_back(ListedCell{onLattice(point.position, grid, where), where});
    lines.push_back(point.line);
  }
  nameRows(listed, text, path, nameField, &lines);
  return listed;
}

namespace {

// The one point an option's X,Y names.
ListedCell cellOfText(const PointsGiven& given, const PointsGrid& grid) {
  if (given.form == PointForm::kCells) {
    const std::optional<Point> cell = parseCellText(given.text);
    if (!cell) {
      throw InputError(given.option + " " + given.text +
                       ": cell indices are two whole numbers; give map coordinates with --coords map");
    }
    return ListedCell{onLattice(*cell, grid, given.option + " " + given.text), ""};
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
    listed = cellsOfFile(given.text, grid, given.nameField, stop);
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
