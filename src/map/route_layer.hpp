// The source, the target and the least-cost route between them, or the
// targets, the starts and each start's escape route, over the cells.
#pragma once

#include <cairo.h>

#include <cstddef>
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
// `rim` is the width the white rim adds to the line's.
void drawRouteLine(cairo_t* cr, const std::vector<PixelPoint>& points, double width, double rim = 3.0);

// How much thinner each of `routes` routes is drawn, line and rim, so that
// many routes leave the costs beneath them visible: 1 up to four routes, then
// 2 / sqrt(routes).
double routeThinning(std::size_t routes);

// Draws the route of the scene, if it has one, then the source and target
// marks; for an escape picture every escape route, then the marks of the
// starts that have one and of every target.
void paintRoute(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
