// Reading an escape-route run's ends, each an open cell inside the rectangle.
#include "run/escape_ends.hpp"

namespace quorvane {

EscapeEndCells readEscapeEnds(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                              const std::string& inputPath, const std::atomic<bool>* stop) {
  const PointsGrid onGrid{geo, grid.values(), grid.cells().placement};
  EscapeEndCells cells;
  cells.sources = readCells(PointsGiven{ends.from, "--from", ends.form, inputPath, "", ends.nameField}, onGrid, stop);
  for (const ListedCell& target :
       readCells(PointsGiven{ends.to, "--to", ends.form, inputPath, "", ends.nameField}, onGrid, stop)) {
    cells.targets.push_back(target.cell);
    if (!ends.nameField.empty() || ends.keepTargetNames) cells.targetNames.push_back(target.name);
  }
  return cells;
}

}  // namespace quorvane
