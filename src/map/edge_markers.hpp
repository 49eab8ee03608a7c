// Markers for the open points listed outside the rectangle, in the strips
// beside its left and bottom edges.
#pragma once

#include <cairo.h>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// An orange triangle `size` pixels long, centred on `at` and pointing at
// `degrees` (0 right, 90 up): into the grid, as such a point can only be left.
void drawOutsideMarker(cairo_t* cr, PixelPoint at, double size, double degrees);

// Shades the strips and marks each outside point beside the nearest edge:
// left of its row when x < 0, below its column when y < 0, at the corner when both.
void paintEdgeMarkers(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
