// readCells: the cells any list of points names (an X,Y argument, a file of
// cell indices, a CSV of map points, a vector layer), map points snapped to
// cells, and the one check of an open cell inside the rectangle.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/point_text.hpp"

namespace quorvane {

// A cell a list names, and where it names it, for messages: "list.csv:4",
// "layer.gpkg feature 3", "--from" for a map point given as text, or nothing
// for a cell given as text (its message is the command's own).
struct ListedCell {
  Point cell;
  std::string where;
  // Its name, from the field PointsGiven::nameField names, or without one
  // from a `name` column or field where the list has one; empty otherwise,
  // and for a point given as X,Y.
  std::string name{};
};

// The grid points are found on: its placement, and its cells row-major from
// the bottom row (a DenseGrid's values, or a raster's cells as read),
// geo.width * geo.height of them.
// Under a lattice other than the standard one (a points file read with
// --cell-size or --origin), the x,y a list or an X,Y names as cell indices
// are positions on it, as the points file's own rows are.
struct PointsGrid {
  const GeoReference& geo;
  std::span<const std::int32_t> cells;
  CellPlacement lattice{};
};

// How the points are given.
struct PointsGiven {
  // An X,Y, or the name of a file.
  std::string text;
  // The option, as messages name it ("--from"): then an X,Y names one point
  // in `form`, and a file must name at least one. Empty for a list that is
  // always a file and may be empty (--sources, --targets).
  std::string option;
  PointForm form = PointForm::kCells;
  // When not empty, the name of the grid's file, and every cell must be an
  // open cell inside its rectangle (requireOpenCell). Empty: cell indices
  // are given as they are, for the caller to check.
  std::string openIn;
  // What the points are to the command ("source", "stop cell"), for the
  // messages of that check; empty to name none.
  std::string role{};
  // When not empty, the column of a CSV's header (exactly as written) or the
  // field of a vector layer that names each point (ListedCell::name); a file
  // without it is refused, and so is a CSV row that stops short of it.
  std::string nameField{};
};

// True when the name of `path` ends (in any case) in the ending of a vector
// file: .gpkg, .shp, .geojson, .json, .fgb, .kml, .gml or .gpx.
bool namesVectorLayer(const std::string& path);

// The cells `given` names on `grid`, in order:
//  - with an option, "X,Y" (looksLikePointText): one point. Under kCells two
//    whole numbers, with an empty `where`; under kMap two decimals in the
//    grid's map units;
//  - anything else is a file, whose own kind tells how it names its points,
//    whatever the form: a name that namesVectorLayer accepts is the point
//    features of its first layer, read with GDAL (refused when the program
//    has none) and reprojected to the grid's coordinate system; a text file
//    whose header names columns X and Y in capitals holds map points; any
//    other holds cell indices x,y per row under a header that is not read.
// Map points are snapped to the cells that hold them (snapToCells: a point
// outside the grid or on rock refused).
// Throws InputError naming the file and the line or feature (or the option);
// with `stop`, a text file (a FIFO waiting for its writer, say) ends with
// Interrupted once it is set.
std::vector<ListedCell> readCells(const PointsGiven& given, const PointsGrid& grid,
                                  const std::atomic<bool>* stop = nullptr);

// The cells the CSV `text` read from `path` names, as readCells reads a file
// that is no vector layer: map points under an X,Y header (snapped to cells
// of `grid`), else cell indices x,y given as they are; each named by its
// row's `nameField` when that is not empty.
std::vector<ListedCell> readCellsOfText(std::string_view text, const std::string& path, const PointsGrid& grid,
                                        const std::string& nameField = "");

// Whether the header line of the CSV `text` names the column `field`, exactly as written.
bool headerNamesColumn(std::string_view text, const std::string& field);

// Throws InputError unless `listed` is an open cell inside the rectangle of
// `cells` (row-major from the bottom row, `width` to a row) of the grid read
// from `gridPath`: "list.csv:4: target (9,9) lies outside the rectangle
// (0,0)..(5,3) of "mine.csv"" (`role`, "target", named when not empty), or
// "list.csv:4: (1,2) is a blocked cell of "mine.csv"".
void requireOpenCell(const ListedCell& listed, std::span<const std::int32_t> cells, std::size_t width,
                     const std::string& gridPath, const std::string& role = "");

// The one cell of `endpoints`, which `given` named for `option`, for a
// command that takes one point there. Throws InputError when it names more.
Point soleEndpoint(const std::vector<ListedCell>& endpoints, const std::string& given, const std::string& option);

// What a message about `endpoint` begins with: "list.csv:4: " for a cell a
// file names, nothing for one given as text.
std::string endpointPrefix(const ListedCell& endpoint);

}  // namespace quorvane
