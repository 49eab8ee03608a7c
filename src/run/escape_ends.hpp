// The sources and targets of an escape-route run (route --from --to), read
// and checked on its grid.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "run/read_cells.hpp"
#include "run/sweep_observer.hpp"

namespace quorvane {

// Where the sources and the targets are given: each an X,Y in `form` or a
// file of points (see readCells).
struct EscapeEnds {
  std::string from;
  std::string to;
  PointForm form = PointForm::kCells;
  // The column or field that names the points of a file (PointsGiven::nameField); empty for none.
  std::string nameField{};
  // Keep each target's name (from nameField, or a `name` column or field)
  // even without nameField: a report names the refuges.
  bool keepTargetNames = false;
};

// The ends as cells: each source with where it was given, for messages, and
// the targets in their order.
struct EscapeEndCells {
  std::vector<ListedCell> sources;
  std::vector<Point> targets;
  // With EscapeEnds::nameField or keepTargetNames, each target's name, in their order.
  std::vector<std::string> targetNames{};
};

// Reads `ends` on `grid`, which `geo` places on the map and which was read
// from `inputPath`. Throws InputError, naming the file and line of a listed
// point, for an end that is not an open cell inside the rectangle, and as
// readCells does; Interrupted once `stop` is set while a file is read.
EscapeEndCells readEscapeEnds(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                              const std::string& inputPath, const std::atomic<bool>* stop = nullptr);

// The same while `observer` watches for a stop (Interrupted, saying that
// nothing was computed or written, once it is set), with the sources' cells
// in their order beside the ends; `what` names the ends for that message
// ("the sources and targets").
EscapeEndCells readEscapeEndsObserved(const EscapeEnds& ends, const DenseGrid& grid, const GeoReference& geo,
                                      const std::string& inputPath, SweepObserver& observer, const char* what,
                                      std::vector<Point>& sourceCells);

}  // namespace quorvane
