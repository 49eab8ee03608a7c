// Reading an escape-route run's ends, each an open cell inside the rectangle.
#include "run/escape_ends.hpp"

#include "system/error_types.hpp"

namespace quorvane {

EscapeEndCells readEscapeEnds(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                              const std::string& inputPath, const std::atomic<bool>* stop) {
  const PointsGrid onGrid{geo, grid.values(), grid.cells().placement};
  EscapeEndCells cells;
  // Sources are read before targets, so when both are bad the message is about the sources.
  cells.sources = readCells(PointsGiven{ends.from, "--from", ends.form, inputPath, "", ends.nameField}, onGrid, stop);
  for (const ListedCell& target :
       readCells(PointsGiven{ends.to, "--to", ends.form, inputPath, "", ends.nameField}, onGrid, stop)) {
    cells.targets.push_back(target.cell);
    // The names are either absent altogether or one per target, so targetNames[i] belongs to
    // targets[i] whenever the list is not empty.
    if (!ends.nameField.empty() || ends.keepTargetNames) cells.targetNames.push_back(target.name);
  }
  return cells;
}

EscapeEndCells readEscapeEndsObserved(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                                      const std::string& inputPath, SweepObserver& observer, const char* what,
                                      std::vector<Point>& sourceCells) {
  const ObservedWait wait(observer);
  EscapeEndCells cells = readEscapeEnds(ends, grid, geo, inputPath, wait.stop());
  // Tested after the read has returned as well, since a stop that comes too late for the reading
  // to act on would otherwise let the run go on.
  if (wait.stopped()) {
    throw Interrupted(std::string("interrupted while reading ") + what + "; nothing was computed or written");
  }
  // Clearing first lets the caller pass a used vector; afterwards sourceCells[i] is the cell of
  // sources[i].
  sourceCells.clear();
  sourceCells.reserve(cells.sources.size());
  for (const ListedCell& source : cells.sources) sourceCells.push_back(source.cell);
  return cells;
}

}  // namespace quorvane
