// The start, the goal and the least-cost route between them, over the cells.
#pragma once

#include <cairo.h>

#include <vector>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Line width of the route on cells of `cellSize` pixels.
double routeWidth(double cellSize);

// The symbols, `size` pixels across, centred on `at`: a ring for the start, a
// square for the goal, red with a white rim so they show on any colour.
void drawStartMark(cairo_t* cr, PixelPoint at, double size);
void drawGoalMark(cairo_t* cr, PixelPoint at, double size);
// A red line with a white rim through `points`, with round joins.
void drawRouteLine(cairo_t* cr, const std::vector<PixelPoint>& points, double width);

// Draws the route of the scene, if it has one, then the start and goal marks.
void paintRoute(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
