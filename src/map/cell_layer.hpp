// The cells of the rectangle: one colour per cell, and hatching over the open
// cells that the source cannot reach.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// The colour of a cell: rock dark, open cells light, or with a source the
// viridis colour of the cell's least cost on `scale`, and grey when unreachable.
Rgb cellColour(const MapScene& scene, const LogCostScale& scale, std::size_t cell);

// The hatching laid over unreachable cells, as a repeating pattern; the
// caller destroys it.
cairo_pattern_t* makeUnreachableHatch();

// Fills the grid box. Cells are rasterised here at exactly the picture's
// resolution (each pixel the colour of its cell, or the mean of the cells it
// covers on grids of more cells than pixels) and placed unscaled, so cell
// edges stay sharp in PNG and SVG alike.
void paintCells(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale);

}  // namespace quorvane
