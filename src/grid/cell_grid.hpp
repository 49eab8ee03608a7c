// CellGrid: a grid as the rectangle of its cells, each cell's value by index,
// with how the values read, a friction, the corner rule and where the cells
// lie on the map: what a raster is read into, under any reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"

namespace quorvane {

struct CellGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Row-major in tool order (row y = 0, the bottom row, first): a flow, or
  // kBlockedCell for rock. Under any convention but plain a folded flow
  // (foldedFlowOf), whose steps are classified by their true angle.
  std::vector<std::int32_t> values;
  AngleConvention angles = AngleConvention::kPlain;
  // Each cell's friction by index, NaN on rock; empty when the run has none.
  std::vector<double> friction;
  // Whether a diagonal step may pass between two cells not both open.
  bool cornerCutting = true;
  GeoReference geo;
  // Covers the size, the placement and every value as read; a grid read
  // otherwise than the standard way mixes how into it.
  std::uint64_t contentHash = 0;

  std::size_t cellCount() const { return values.size(); }
};

}  // namespace quorvane
