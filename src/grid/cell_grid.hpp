// CellGrid: a grid as the rectangle of its cells, each cell's value by index,
// with how the values read, a friction, the corner rule and where the cells
// lie on the map: what a raster is read into, under any reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"
#include "grid/points_file.hpp"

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
  // Under d8, how many values were no d8 code (isStrayD8Value), read as rock.
  std::size_t strayD8Values = 0;
  // A points file's lattice (PointsFile::placement); standard for a raster,
  // which `geo` places.
  CellPlacement placement{};
  // Each cell's elevation by index, NaN on rock; empty when the run has
  // none. With one, steps are priced by `slope` too.
  std::vector<double> elevation{};
  SlopeRule slope{};

  std::size_t cellCount() const { return values.size(); }
};

// The cells as the rows of a points file: each open cell in index order
// (bottom row first, x increasing), the rectangle the whole grid's, the
// convention, the content hash, a friction and the corner rule kept.
PointsFile listedPointsOf(const CellGrid& cells);

}  // namespace quorvane
