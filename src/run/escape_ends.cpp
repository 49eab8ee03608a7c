// Reading an escape-route run's ends, and refusing any the routes cannot use.
#include "run/escape_ends.hpp"

#include "grid/cell.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

void requireEscapeEnd(const ListedCell& end, const DenseGrid& grid, const std::string& inputPath) {
  // A listed point outside the rectangle can be left but never entered,
  // and the sweep toward the targets covers the rectangle only.
  if (!grid.inside(end.cell)) {
    throw InputError(endpointPrefix(end) + pointText(end.cell) + " lies outside the rectangle (0,0)..(" +
                     std::to_string(grid.maxX()) + "," + std::to_string(grid.maxY()) + ") of " + quotedName(inputPath));
  }
  // Worded as DenseGrid::requireOpen words it, without its search of the
  // open points: inside the rectangle every cell not of rock is open.
  if (grid.values()[grid.indexOf(end.cell)] == kBlockedCell) {
    throw InputError(endpointPrefix(end) + pointText(end.cell) + " is a blocked cell of " + quotedName(inputPath));
  }
}

namespace {

// The cells `given` names for `option`, each an open cell inside the rectangle.
std::vector<ListedCell> openCellsOf(const std::string& given, const std::string& option, PointForm form,
                                    const DenseGrid& grid, const GeoReference& geo, const std::string& inputPath,
                                    const std::atomic<bool>* stop) {
  std::vector<ListedCell> listed = readEndpoints(given, form, EndpointGrid{geo, grid.values()}, option, stop);
  for (const ListedCell& end : listed) requireEscapeEnd(end, grid, inputPath);
  return listed;
}

}  // namespace

EscapeEndCells readEscapeEnds(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                              const std::string& inputPath, const std::atomic<bool>* stop) {
  EscapeEndCells cells;
  cells.sources = openCellsOf(ends.from, "--from", ends.form, grid, geo, inputPath, stop);
  for (const ListedCell& target : openCellsOf(ends.to, "--to", ends.form, grid, geo, inputPath, stop)) {
    cells.targets.push_back(target.cell);
  }
  return cells;
}

}  // namespace quorvane
