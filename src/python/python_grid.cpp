// The grid behind a quorvane.Grid and its lazily built index of open points.
#include "python/python_grid.hpp"

#include <cstdint>
#include <utility>

namespace quorvane::python {

PythonGrid::PythonGrid(const PointsFile& points, std::string name, const StepPrices& prices, GeoReference geo,
                       double costUnit)
    : name_(std::move(name)), prices_(prices), grid_(points), geo_(std::move(geo)), costUnit_(costUnit) {
  geo_.width = static_cast<std::int32_t>(grid_.width());
  geo_.height = static_cast<std::int32_t>(grid_.height());
}

std::size_t PythonGrid::openIndex(Point p) {
  // A map rather than DenseGrid::requireOpen's scan: sources and targets
  // may name every point of a large grid.
  if (!openIndexOf_) openIndexOf_.emplace(grid_);
  return openIndexOf_->require(p, grid_, name_);  // the command line's message
}

}  // namespace quorvane::python
