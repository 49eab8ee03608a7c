// paintMap: the whole picture of a scene, layer by layer, on any Cairo surface.
#pragma once

#include <cairo.h>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Paints onto `cr`, whose surface must be layout.imageWidth() by
// layout.imageHeight() pixels: background, cells, flow arrows, outside
// markers, route and marks, axes and title, legend.
void paintMap(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
