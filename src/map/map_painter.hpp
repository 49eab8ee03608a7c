// paintMap: the whole picture of a scene, layer by layer, on any Cairo surface.
#pragma once

#include <cairo.h>

#include "map/drawing.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Paints onto `cr`, whose surface must be layout.imageWidth() by
// layout.imageHeight() pixels: background, cells, flow arrows, outside
// markers, route and marks with their names, axes and titles, legend. The
// picture's own title and the names go into `texts` when it is not null
// (an SVG's <text>), else are painted.
void paintMap(cairo_t* cr, const MapScene& scene, const MapLayout& layout, TextLayer* texts = nullptr);

}  // namespace quorvane
