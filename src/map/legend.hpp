// The legend beside the grid: the cost colour scale with its ticks, what the
// cell colours and marks mean, the route's cost, and which way the angles run.
#pragma once

#include <cairo.h>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Draws the legend from the top of layout.legend(); returns the y of its last
// line's bottom edge, which the layout's legend height must cover.
double paintLegend(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale);

}  // namespace quorvane
