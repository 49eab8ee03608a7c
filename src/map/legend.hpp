// The legend beside the grid: the cost colour scale with its ticks, what the
// cell colours and marks mean, the route's cost, and which way the angles run.
#pragma once

#include <cairo.h>

#include <string>

#include "grid/flow_angles.hpp"
#include "grid/geo_reference.hpp"
#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// The scale bar of a grid placed on the map: a round distance (1, 2 or 5
// times a power of ten) no longer than 150 px at `cellSize` pixels a cell,
// its length in pixels, and the unit its coordinate system names last in
// its WKT ("m", "ft", "US ft", "\u00b0", else the unit's own name; "map
// units" for a placement with no system).
struct ScaleBar {
  double units = 0.0;
  double pixels = 0.0;
  std::string unit;
};
ScaleBar scaleBarFor(const GeoReference& placement, double cellSize);

// The legend's compass in the convention the grid was read in: its heading,
// the value that points along +x and along +y (the two arrows' labels), and
// a note on -x and -y, each label "VALUE = DIRECTION" (VALUE with a degree
// sign for angles).
struct CompassLabels {
  std::string heading;
  std::string right;
  std::string up;
  std::string rest;
};
CompassLabels compassLabels(AngleConvention angles);

// Draws the legend from the top of layout.legend(); returns the y of its last
// line's bottom edge, which the layout's legend height must cover.
double paintLegend(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale);

}  // namespace quorvane
