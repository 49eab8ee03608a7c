// Escape routes from the command line: the grid and the ends read answering
// Ctrl-C, one sweep toward the targets, and the routes printed or written.
#include "main/escape_routes.hpp"

#include <new>
#include <utility>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/dense_grid.hpp"
#include "main/interrupt.hpp"
#include "main/route_command.hpp"
#include "results/unreached_sources.hpp"
#include "run/memory_need.hpp"
#include "search/escape_routes.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

struct FoundRoutes {
  // Where the grid lies on the map, and whether a raster placed it there.
  GeoReference geo;
  bool fromRaster = false;
  EscapeEndCells ends;
  // Parallel to ends.sources.
  std::vector<EscapeRoute> routes;
};

// The ends, read answering Ctrl-C and SIGTERM while a file of them is read
// (a FIFO waiting for its writer, say).
EscapeEndCells readEndsOn(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                          const std::string& inputPath) {
  const InterruptibleWait wait;
  EscapeEndCells cells = readEscapeEnds(ends, grid, geo, inputPath, &wait.stop());
  if (wait.stop().load()) {
    throw Interrupted("interrupted while reading the sources and targets; nothing was computed or written");
  }
  return cells;
}

// Every source's route; notes on `notes` each source that reaches no
// target, or throws InputError when none does.
FoundRoutes findRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       std::ostream& notes, const char* nothing) {
  GridInput input = readRouteInput(inputPath, reading);
  FoundRoutes found{std::move(input.geo), input.fromRaster, {}, {}};
  const GridSize size = gridSizeOf(input.points);
  const std::uint64_t need = escapeRoutesNeed(size);
  requireMemory(need, heldBytes(size, {.gis = input.fromRaster}), size, inputPath);
  try {
    const DenseGrid grid(input.points);
    // The grid holds all the sweep needs; the rows are not kept beside it.
    input.points = PointsFile();
    found.ends = readEndsOn(ends, grid, found.geo, inputPath);
    std::vector<Point> sources;
    sources.reserve(found.ends.sources.size());
    for (const ListedCell& source : found.ends.sources) sources.push_back(source.cell);
    found.routes = findEscapeRoutes(grid, sources, found.ends.targets, reading.prices);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, inputPath) + ", and this process could not get it");
  }
  std::size_t unreached = 0;
  for (const EscapeRoute& route : found.routes) unreached += route.cells.empty() ? 1 : 0;
  if (unreached == found.routes.size()) {
    throw InputError("no target can be reached from " +
                     (unreached == 1 ? pointText(found.ends.sources.front().cell)
                                     : "any of the " + std::to_string(unreached) + " sources") +
                     " in " + quotedName(inputPath) + "; " + nothing);
  }
  for (std::size_t k = 0; k < found.routes.size(); ++k) {
    if (!found.routes[k].cells.empty()) continue;
    const ListedCell& source = found.ends.sources[k];
    notes << "quorvane: note: no target can be reached from " << pointText(source.cell)
          << (source.where.empty() ? "" : " (" + escapedText(source.where) + ")") << "; it has no route\n";
  }
  notes << unreachedNote(unreached, found.routes.size(), "sources");
  return found;
}

}  // namespace

void printEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       Precision precision, std::ostream& out, std::ostream& notes) {
  const FoundRoutes found = findRoutes(inputPath, ends, reading, notes, "nothing printed");
  for (const EscapeRoute& route : found.routes) {
    if (!route.cells.empty()) printRouteText(route.cells, route.cost, precision, out);
  }
}

void writeEscapeRoutes(const std::string& inputPath, const EscapeEnds& ends, const GridReading& reading,
                       const std::string& linePath, std::ostream& out, std::ostream& notes) {
  FoundRoutes found = findRoutes(inputPath, ends, reading, notes, "nothing written");
  std::vector<RouteLine> lines;
  for (EscapeRoute& route : found.routes) {
    if (!route.cells.empty()) lines.push_back(RouteLine{std::move(route.cells), route.cost});
  }
  gisSupport()->writeRouteLines(linePath, lines, found.geo,
                                found.fromRaster ? EndCoordinates::kMapCoordinates : EndCoordinates::kCellIndices);
  out << lines.size() << (lines.size() == 1 ? " route" : " routes") << " written to " << linePath << "\n";
}

}  // namespace quorvane
