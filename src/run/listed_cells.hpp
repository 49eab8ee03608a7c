// The cells a --sources or --targets file names, whichever kind of list it is:
// a vector layer, a CSV of map coordinates, or a list of cell indices.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"

namespace quorvane {

// A cell a list names, and where it names it, for messages: "list.csv:4", or
// "layer.gpkg feature 3" for a map point.
struct ListedCell {
  Point cell;
  std::string where;
};

// True when the name of `path` ends (in any case) in the ending of a vector
// file: .gpkg, .shp, .geojson, .json, .fgb, .kml, .gml or .gpx.
bool namesVectorLayer(const std::string& path);

// The cells the list at `path` names, in its order. The kind of list is told
// without guessing from its contents:
//  - a name that namesVectorLayer accepts: the point features of its first
//    layer, read with GDAL (refused when the program has none) and
//    reprojected to the grid's coordinate system where theirs differs
//    (readMapPointsOnGrid);
//  - otherwise a text file: when its header line names columns X and Y in
//    capitals (namesMapColumns), one map point per row; else, as always, cell
//    indices x,y per row under a header that is not read.
// Map points, in the coordinates of `geo` (the grid's placement), are snapped
// to the cells that hold them; a point outside the grid or on rock (in
// `cellValues`, the grid's cells row-major from the bottom row, see
// snapToCells) is refused.
// Cell indices are given as they are, for the caller to check.
// Throws InputError naming the file and the line or feature; with `stop`, a
// text list (a FIFO waiting for its writer, say) ends with Interrupted once
// it is set.
std::vector<ListedCell> readListedCells(const std::string& path, const GeoReference& geo,
                                        std::span<const std::int32_t> cellValues,
                                        const std::atomic<bool>* stop = nullptr);

}  // namespace quorvane
