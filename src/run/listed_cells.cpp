// Telling the kinds of point list apart, and reading each.
#include "run/listed_cells.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "gis/cell_snapping.hpp"
#include "gis/gis_support.hpp"
#include "gis/map_points_csv.hpp"
#include "grid/points_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Needs GIS support in the build: without it the layer is refused with an InputError before the
// path is looked at.
std::vector<MapPoint> vectorLayerPoints(const std::string& path, const GeoReference& geo) {
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) throw InputError(quotedName(path) + " is a vector layer, but " + missingGisSupport());
  // Refused by kind before the GIS reader gets the path, so the message can say what the path
  // really is.
  if (namesSpecialFile(path)) {
    throw InputError("cannot read points " + quotedName(path) + ": it is " + kindName(lookUpFile(path, true).kind) +
                     ", not a vector file");
  }
  return gis->readMapPointsOnGrid(path, geo.projectionWkt);
}

std::vector<ListedCell> snapped(const std::vector<MapPoint>& points, const GeoReference& geo,
                                std::span<const std::int32_t> cellValues) {
  // Cells and points are paired by index, so snapToCells must return one cell per point in the
  // same order, or labels would land on the wrong cells.
  const std::vector<Point> cells = snapToCells(points, geo, cellValues);
  std::vector<ListedCell> listed;
  listed.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) listed.push_back(ListedCell{cells[i], points[i].label});
  return listed;
}

}  // namespace

// Judged by the last ending alone, in either case, without opening the file: "a.GeoJSON" counts,
// "a.shp.zip" does not.
bool namesVectorLayer(const std::string& path) {
  static constexpr std::array<std::string_view, 8> kEndings = {".gpkg", ".shp", ".geojson", ".json",
                                                               ".fgb",  ".kml", ".gml",     ".gpx"};
  std::string ending = std::filesystem::path(path).extension().string();
  // Taken as unsigned char because tolower is undefined for negative values, which bytes beyond
  // ASCII can be.
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kEndings.begin(), kEndings.end(), ending) != kEndings.end();
}

// The ending is tried first, so a vector layer is never read as text; only then does the text's
// own header choose between map positions and cell indices.
std::vector<ListedCell> readListedCells(const std::string& path, const GeoReference& geo,
                                        std::span<const std::int32_t> cellValues, const std::atomic<bool>* stop) {
  if (namesVectorLayer(path)) return snapped(vectorLayerPoints(path, geo), geo, cellValues);
  // Widened before multiplying: 100,000 by 50,000 cells is 5,000,000,000, too many for 32 bits.
  const std::string text =
      readPointListText(path, stop, static_cast<std::uint64_t>(geo.width) * static_cast<std::uint64_t>(geo.height));
  if (namesMapColumns(text)) return snapped(parseMapPointsCsv(text, path), geo, cellValues);
  std::vector<ListedCell> listed;
  for (const ListedPoint& point : parsePointListText(text, path)) {
    // Positions are taken as listed, without snapping; the label is path and line, such as
    // "list.csv:7".
    listed.push_back(ListedCell{point.position, path + ":" + std::to_string(point.line)});
  }
  return listed;
}

}  // namespace quorvane
