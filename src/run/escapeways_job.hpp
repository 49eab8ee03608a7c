// Two escapeways per place: each listed place's pair of routes of least total
// cost to two different refuges that share no cell but the place, found on a
// grid (a points file, a raster or a caller's DenseGrid) and written as a
// CSV table or as route lines. The service under the program's escapeways
// command and the Python module's Grid.escapeways. Re-exports the pairs'
// types for the front ends.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/escape_ends.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/sweep_observer.hpp"
#include "search/disjoint_routes.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// What a place's pair is, as its row says.
enum class EscapewayStatus {
  kOk,    // two routes
  kOne,   // one route: none other shares no cell with it but the place
  kNone,  // no refuge can be reached
  kOver,  // a route given is dearer than the limit
};

// "ok", "one", "none" or "over".
const char* escapewayStatusName(EscapewayStatus status);

// The status of `pair`, with `limit` the dearest a route may cost (none: no limit).
EscapewayStatus escapewayStatusOf(const EscapewayPair& pair, std::optional<double> limit);

// The pair of each of `places`, in their order, to `refuges` over `grid`
// with steps priced by `prices` (see DisjointRoutes): one sweep toward the
// refuges, then one search per place on buffers shared by all. Every place
// and refuge must be an open cell inside the rectangle, and there must be a
// refuge (std::invalid_argument otherwise).
std::vector<EscapewayPair> escapewaysOn(const DenseGrid& grid, std::span<const Point> places,
                                        std::span<const Point> refuges, const StepPrices& prices);

struct FoundEscapeways {
  // Where the grid lies on the map, and whether a raster placed it there.
  GeoReference geo;
  bool fromRaster = false;
  // The places (ends.sources) and the refuges (ends.targets).
  EscapeEndCells ends;
  // Parallel to ends.sources; costs in map units under a cell size.
  std::vector<EscapewayPair> pairs;
  // Where a points file's rows lie (--cell-size, --origin): the places are
  // written in the file's own coordinates.
  CellPlacement lattice{};
};

// Every place's pair on the grid at `inputPath` as `reading` reads and prices
// it, the places `ends.from` and the refuges `ends.to`. Throws InputError for
// a bad grid, a bad or closed end (naming its file and line) or too little
// memory; Interrupted when the observer's stop flag is set while the grid or
// the ends are read.
FoundEscapeways findEscapewaysIn(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                                 SweepObserver& observer);

// One place's row as the table writes it: each field's text (empty where
// there is no route), its status and its dearest route's cost (+infinity
// for none), for a writer that lays the rows out another way (the report).
struct EscapewayRow {
  std::string x, y, refuge1, cost1, refuge2, cost2;
  EscapewayStatus status = EscapewayStatus::kNone;
  double dearest = 0.0;
};

// The x and y of `cell` as the table writes a place: cell indices, a points
// file's own coordinates under a placement, or under PointForm::kMap its
// cell's centre on the map.
struct PlaceText {
  std::string x, y;
};
PlaceText escapewayPlaceText(const FoundEscapeways& found, Point cell, PointForm form);

// Every place's row, in the places' order, as escapewaysCsv writes them.
std::vector<EscapewayRow> escapewayRows(const FoundEscapeways& found, PointForm form, std::optional<double> limit);

// The CSV table: the header "x,y,refuge1,cost1,refuge2,cost2,status" and one
// row per place in their order: the place as cell indices, or under
// PointForm::kMap its cell's centre on the map; the refuges' indices into
// the refuges and the routes' costs (shortest text that reads back as the
// same double), cheaper first, empty where there is no route.
std::string escapewaysCsv(const FoundEscapeways& found, PointForm form, std::optional<double> limit);

// What writeEscapeways wrote.
struct WrittenEscapeways {
  std::size_t rows = 0;    // of the table
  std::size_t routes = 0;  // as lines
};

// Writes `found` to `path` as its name's ending says: ".csv" the table of
// escapewaysCsv through one AtomicFile; ".gpkg", ".geojson" or ".json" one
// line per route (two a place, one for a place of status one, none for a
// place that reaches no refuge) through the GIS seam, with the fields place
// (the place's index), rank (1 or 2), cost, cells and its ends. Throws
// OutputError for another ending or a failed write, InputError when no place
// has a route to write as a line, and when the GIS library is missing.
WrittenEscapeways writeEscapeways(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                  const std::string& path);

}  // namespace quorvane
