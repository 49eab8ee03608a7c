// PythonGrid: what one quorvane.Grid object holds: the dense grid, the name
// its messages use, its step prices, where it lies on the map, and what
// queries build the first time they need it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/open_points.hpp"
#include "grid/point.hpp"
#include "grid/points_file.hpp"
#include "run/step_prices.hpp"

namespace quorvane::python {

// Never moved once built: the queries' cost models keep references to the
// dense grid. The lazy members are built while the caller holds the
// interpreter lock, so two Python threads never build them at once; after
// that they are only read, from any number of worker threads.
class PythonGrid {
 public:
  // `name` stands for the grid in messages, as the points file's path does
  // on the command line; every query prices steps with `prices`. `geo`
  // places the rectangle (its width and height are the grid's). Every cost
  // it answers is in cells times `costUnit` (a cell size given), and the
  // points its queries take and give lie on the points' lattice
  // (PointsFile::placement: cell indices when standard).
  PythonGrid(const PointsFile& points, std::string name, const StepPrices& prices, GeoReference geo,
             double costUnit = 1.0);
  PythonGrid(const PythonGrid&) = delete;
  PythonGrid& operator=(const PythonGrid&) = delete;

  const DenseGrid& grid() const { return grid_; }
  const std::string& name() const { return name_; }
  const StepPrices& prices() const { return prices_; }
  const GeoReference& geo() const { return geo_; }
  // What a cost in cells is multiplied by before a caller sees it.
  double costUnit() const { return costUnit_; }
  // Where the points the queries take and give lie: cell (i, j) at
  // (X0 + i S, Y0 + j S), or the cell indices themselves when standard.
  const CellPlacement& lattice() const { return grid_.cells().placement; }

  // The index of `p` among the open points. Throws InputError with the
  // command line's message when `p` is blocked or not a point of the grid.
  std::size_t openIndex(Point p);

 private:
  std::string name_;
  StepPrices prices_;
  DenseGrid grid_;
  GeoReference geo_;
  double costUnit_ = 1.0;
  std::optional<OpenPointIndex> openIndexOf_;
};

}  // namespace quorvane::python
