// The source, the target and the least-cost route between them, or the
// targets, the starts and each start's escape route, over the cells.
#pragma once

#include <cairo.h>

#include <vector>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Line width of the route on cells of `cellSize` pixels.
double routeWidth(double cellSize);

// The symbols, `size` pixels across, centred on `at`: a ring for the source, a
// square for the target, red with a white rim so they show on any colour.
void drawSourceMark(cairo_t* cr, PixelPoint at, double size);
void drawTargetMark(cairo_t* cr, PixelPoint at, double size);
// A red line with a white rim through `points`, with round joins.
void drawRouteLine(cairo_t* cr, const std::vector<PixelPoint>& points, double width);

// Draws the route of the scene, if it has one, then the source and target
// marks; for an escape picture every escape route, then the marks of the
// starts that have one and of every target.
void paintRoute(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
