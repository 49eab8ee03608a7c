// The flow of every open cell as a small arrow, on cells large enough to hold one.
#pragma once

#include <cairo.h>

#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// Smallest cell, in pixels, that gets an arrow.
inline constexpr double kMinArrowCell = 10.0;

// Draws an arrow in the flow direction of each open cell of the rectangle
// (0 degrees to the right, 90 up the picture), dark on light cells and light
// on dark ones. Draws nothing when cells are smaller than kMinArrowCell.
void paintFlowArrows(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale);

// One arrow of `length` pixels centred on `centre`, pointing at `degrees`
// (0 right, 90 up), added to the current path: the shaft as a line, the head
// as a closed triangle. The legend's compass is drawn with these too.
void addArrowShaft(cairo_t* cr, PixelPoint centre, double degrees, double length);
void addArrowHead(cairo_t* cr, PixelPoint centre, double degrees, double length);

}  // namespace quorvane
