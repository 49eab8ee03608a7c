// The frame round the grid, the title above it, and the x and y axes with
// ticks at cell centres: x grows to the right, y grows upward. The ticks are
// labelled with cell indices, or for a georeferenced raster with the map
// coordinates of those centres, and the margin on the left is as wide as
// those labels need.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "map/axis_ticks.hpp"
#include "map/drawing.hpp"
#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// How tick labels and axis names are measured: on a Cairo context, or in a
// test by any rule.
struct AxisTextWidths {
  LabelWidth label;
  LabelWidth name;
};

// The widths Cairo gives the axes' text on `cr`.
AxisTextWidths cairoTextWidths(cairo_t* cr);

// The layout of `scene`, with the left margin of map axes widened until their
// widest y label fits between the y name and the ticks.
MapLayout axesLayout(const MapScene& scene, const AxisTextWidths& widths);

// One piece of the axes' text, where it is drawn (`at` and `align` as for
// drawText) and the box it covers; the y name's box is upright, as drawn.
struct PlacedText {
  std::string text;
  PixelPoint at;
  Align align = Align::kCentre;
  PixelBox box;
};

// The axes as drawn on `layout`: the ticks, and each label and name placed.
// An x label that would run off the picture or into the legend is left out
// with its tick.
struct PlacedAxes {
  AxisTicks ticks;
  std::vector<PlacedText> xLabels;  // parallel to ticks.x
  std::vector<PlacedText> yLabels;  // parallel to ticks.y
  PlacedText xName;
  PlacedText yName;
  // Where the ticks start: the line below the grid (and the bottom marker
  // strip) and the line left of it.
  double xAxisY = 0.0;
  double yAxisX = 0.0;
};

PlacedAxes placeAxes(const MapScene& scene, const MapLayout& layout, const AxisTextWidths& widths);

void paintAxes(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
