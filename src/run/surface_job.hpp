// Running one cost surface: the grid read, the sweep from the sources (or
// toward the targets), and the rasters asked for written through the GIS
// seam as one set, with a SweepObserver told how it goes. The service under
// the program's surface command, and (surfaceOnGrid, over a DenseGrid
// already built) of the Python module's surfaces and the pictures' costs.
// Re-exports the cost surface's types for the front ends.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "gis/gis_support.hpp"
#include "grid/dense_grid.hpp"
#include "grid/point.hpp"
#include "run/grid_reading.hpp"
#include "run/point_text.hpp"
#include "run/sweep_observer.hpp"
#include "search/cost_surface.hpp"
#include "search/step_price.hpp"

namespace quorvane {

struct SurfaceJob {
  std::string input;  // a points file or a raster
  GridReading reading;
  PointForm form = PointForm::kCells;  // how the points below are written
  // Each a point or a file of them; exactly one of `from` and `to` is given.
  std::vector<std::string> from;
  std::vector<std::string> to;
  std::vector<std::string> stopAt;
  std::string costPath;
  std::string backlinkPath;    // empty: none written
  std::string allocationPath;  // empty: none written
  double maxCost = std::numeric_limits<double>::infinity();
  CostRasterForm costForm;
};

struct SurfaceOutcome {
  std::size_t starts = 0;     // the sources (with `to`, the targets) swept from
  std::size_t stopCells = 0;  // the cells whose costs ended the sweep early
  std::size_t rasters = 0;    // the rasters written
};

// Claims the outputs (OutputGuard), reads the grid and the points, checking
// the memory they and the rasters need, sweeps and writes the rasters, each
// to a temporary and then all put in place together. Throws InputError,
// OutputError, and Interrupted when the observer's stop flag is set while an
// input is read (nothing is written then).
SurfaceOutcome runSurfaceJob(const GisSupport& gis, const SurfaceJob& job, SweepObserver& observer);

// The surface job's sweep over a points file's DenseGrid: the surface from
// `starts` (toward them, with parts.direction kToTargets) at `prices`,
// costs above `maxCost` left out, with the parts asked for. Each start an
// open cell inside the rectangle, except that one start alone may be an open
// point outside it (a negative coordinate), which can be left but never
// entered: then only the costs and backlinks, from it (see
// computeCostSurfaceFrom). std::invalid_argument otherwise.
CostSurface surfaceOnGrid(const DenseGrid& grid, std::span<const Point> starts, const StepPrices& prices,
                          double maxCost, const SurfaceParts& parts);

}  // namespace quorvane
