// findEscapewaysIn and writeEscapeways: the grid and the ends read with the
// observer's stop flag, the memory checked, the pairs, and their table or lines.
#include "run/escapeways_job.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <utility>

#include "gis/gis_support.hpp"
#include "results/atomic_file.hpp"
#include "results/number_format.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

// Only the path is lowered, so `ending` must be given in lower case: "Out.CSV" matches ".csv". The
// length test comes first because the subtraction would otherwise point before the start of the
// path.
bool endsWith(const std::string& path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

std::string numberText(double value) {
  char text[32];
  return {text, formatDouble(text, value, Precision{kShortestDigits})};
}

// A route without cells was not found; both strings are then left as they were, which shows as
// blank fields in the table.
void setRoute(std::string& refuge, std::string& cost, const Escapeway& route) {
  if (route.cells.empty()) return;
  refuge = std::to_string(route.refuge);
  cost = numberText(route.cost);
}

}  // namespace

// A lattice that is not standard changes only the kCells form, which then gives the lattice
// position instead of the indices. Under kMap the answer is the cell's centre whatever the
// lattice.
PlaceText escapewayPlaceText(const FoundEscapeways& found, Point cell, PointForm form) {
  if (form == PointForm::kCells && !found.lattice.standard()) {
    const MapXY at = latticePosition(found.lattice, cell);
    return {numberText(at.x), numberText(at.y)};
  }
  if (form == PointForm::kMap) {
    const MapXY centre = cellCentre(found.geo, cell);
    return {numberText(centre.x), numberText(centre.y)};
  }
  return {std::to_string(cell.x), std::to_string(cell.y)};
}

const char* escapewayStatusName(EscapewayStatus status) {
  switch (status) {
    case EscapewayStatus::kOk:
      return "ok";
    case EscapewayStatus::kOne:
      return "one";
    case EscapewayStatus::kNone:
      return "none";
    case EscapewayStatus::kOver:
      return "over";
  }
  return "?";
}

// No route at all is settled before the limit, so such a place is kNone rather than kOver. With a
// limit of 100, costs 80 and 120 give kOver, 80 and 90 give kOk, and a lone 80 gives kOne. A cost
// equal to the limit passes.
EscapewayStatus escapewayStatusOf(const EscapewayPair& pair, std::optional<double> limit) {
  if (pair.first.cells.empty()) return EscapewayStatus::kNone;
  const double dearest = pair.second.cells.empty() ? pair.first.cost : pair.second.cost;
  if (limit && dearest > *limit) return EscapewayStatus::kOver;
  return pair.second.cells.empty() ? EscapewayStatus::kOne : EscapewayStatus::kOk;
}

std::vector<EscapewayPair> escapewaysOn(const DenseGrid& grid, std::span<const Point> places,
                                        std::span<const Point> refuges, const StepPrices& prices) {
  // One search object serves every place, so it is built for the grid and refuges only once. The
  // pairs keep the order of `places`, which later code uses to match pair k with source k.
  DisjointRoutes search(grid, refuges, prices);
  std::vector<EscapewayPair> pairs;
  pairs.reserve(places.size());
  for (const Point place : places) pairs.push_back(search.find(place));
  return pairs;
}

FoundEscapeways findEscapewaysIn(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                                 SweepObserver& observer) {
  // Declared outside the block so that it outlives the wait. The block ends that wait before
  // readEscapeEndsObserved starts another on the same observer.
  GridInput input;
  {
    const ObservedWait wait(observer);
    input = readGridInput(inputPath, wait.stop(), reading);
    if (wait.stopped()) {
      throw Interrupted("interrupted while reading the points file; nothing was computed or written");
    }
  }
  // Must precede the next statement, which moves input.geo away; from there on the placement is
  // found.geo.
  const double unit = costUnitOf(reading, input.fromRaster ? &input.geo : nullptr, inputPath);
  FoundEscapeways found{std::move(input.geo), input.fromRaster, {}, {}};
  const GridSize size = gridSizeOf(input.points);
  // Adds the searches' own buffers to the needs of the grid, and is checked before either is
  // allocated. The same figure serves the message if an allocation fails all the same.
  const std::uint64_t need = escapeRoutesNeed(size) + DisjointRoutes::bytesFor(size.cells());
  requireMemory(need, heldBytes(size, {.gis = input.fromRaster}), size, inputPath);
  try {
    const DenseGrid grid(input.points);
    input.points = PointsFile();  // the grid holds all the searches need
    std::vector<Point> places;
    found.ends = readEscapeEndsObserved(ends, grid, found.geo, inputPath, observer, "the places and refuges", places);
    found.pairs = escapewaysOn(grid, places, found.ends.targets, reading.prices);
    // The grid ends with this block, so its placement is kept in the result for escapewayPlaceText
    // to use.
    found.lattice = grid.cells().placement;
    // In map units: each cost in cells times the cell size, once.
    for (EscapewayPair& pair : found.pairs) {
      // The running sums are scaled together with the total, because the marks compare the two.
      // With a unit of 5, a route of cost 12 whose cells reached 4 and 12 becomes 60 with 20 and
      // 60. Limits and mark spacings are compared with these scaled values, so they are in the
      // same units.
      for (Escapeway* route : {&pair.first, &pair.second}) {
        route->cost *= unit;
        for (double& reached : route->reached) reached *= unit;
      }
    }
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, inputPath) + ", and this process could not get it");
  }
  return found;
}

std::vector<EscapewayRow> escapewayRows(const FoundEscapeways& found, PointForm form, std::optional<double> limit) {
  std::vector<EscapewayRow> rows(found.pairs.size());
  for (std::size_t k = 0; k < found.pairs.size(); ++k) {
    const EscapewayPair& pair = found.pairs[k];
    EscapewayRow& row = rows[k];
    // Pair k belongs to source k, so found.pairs and found.ends.sources must keep the same order
    // and length.
    PlaceText place = escapewayPlaceText(found, found.ends.sources[k].cell, form);
    row.x = std::move(place.x);
    row.y = std::move(place.y);
    setRoute(row.refuge1, row.cost1, pair.first);
    setRoute(row.refuge2, row.cost2, pair.second);
    row.status = escapewayStatusOf(pair, limit);
    // Picks the cost that escapewayStatusOf compares with the limit. With no route it is just the
    // first route's stored cost, so `status` has to be read first.
    row.dearest = pair.second.cells.empty() ? pair.first.cost : pair.second.cost;
  }
  return rows;
}

std::string escapewaysCsv(const FoundEscapeways& found, PointForm form, std::optional<double> limit) {
  std::string text = "x,y,refuge1,cost1,refuge2,cost2,status\n";
  for (const EscapewayRow& row : escapewayRows(found, form, limit)) {
    // Each of these six fields is followed by a comma, and the status closes the row. A place at
    // 3,4 with one route of cost 12.5 to refuge 0 gives "3,4,0,12.5,,,one".
    for (const std::string* field : {&row.x, &row.y, &row.refuge1, &row.cost1, &row.refuge2, &row.cost2}) {
      text += *field;
      text += ',';
    }
    text += escapewayStatusName(row.status);
    text += '\n';
  }
  return text;
}

WrittenEscapeways writeEscapeways(const FoundEscapeways& found, PointForm form, std::optional<double> limit,
                                  const std::string& path) {
  if (endsWith(path, ".csv")) {
    AtomicFile file(path, "escapeways table");
    file.write(escapewaysCsv(found, form, limit));
    file.commit();
    return {found.pairs.size(), 0};
  }
  // The name is judged before GIS support is looked up, so a wrong ending gets its own message
  // even in a program without that support.
  if (!endsWith(path, ".gpkg") && !endsWith(path, ".geojson") && !endsWith(path, ".json")) {
    throw OutputError("cannot write " + quotedName(path) + ": its name ends in none of .csv, .gpkg and .geojson");
  }
  const GisSupport* gis = gisSupport();
  if (gis == nullptr) throw InputError(missingGisSupport() + ", so it cannot write route lines");
  std::vector<RouteLine> lines;
  for (std::size_t k = 0; k < found.pairs.size(); ++k) {
    const EscapewayPair& pair = found.pairs[k];
    for (const Escapeway* route : {&pair.first, &pair.second}) {
      if (route->cells.empty()) continue;
      // `route` points into `pair` itself, so comparing addresses tells the first route from the
      // second.
      const auto rank = route == &pair.first ? 1 : 2;
      lines.push_back(RouteLine{route->cells, route->cost, {}, {}, static_cast<std::int32_t>(k), rank});
    }
  }
  // The table has a row for a place with no route, but a layer made up of lines would have nothing
  // to hold, so here the run is refused.
  if (lines.empty()) {
    throw InputError("no refuge can be reached from any place in the list; nothing written to " + quotedName(path));
  }
  gis->writeRouteLines(path, lines, found.geo,
                       found.fromRaster ? EndCoordinates::kMapCoordinates : EndCoordinates::kCellIndices, false);
  // Three places with two, one and no routes return 3 and 3: the second figure counts lines, not
  // places.
  return {found.pairs.size(), lines.size()};
}

}  // namespace quorvane
