// The frame round the grid, the title above it, and the x and y axes with
// ticks at cell centres: x grows to the right, y grows upward. The ticks are
// labelled with cell indices, or for a georeferenced raster with the map
// coordinates of those centres.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// The smallest step of 1, 2 or 5 times a power of ten at which ticks on cells
// of `cellSize` pixels are at least `minSpacing` pixels apart.
std::int64_t tickStep(double cellSize, double minSpacing);

// A tick at the centre of column or row `cell`, and its label.
struct AxisTick {
  std::int64_t cell = 0;
  std::string label;
};

// What the axes show: the ticks along x (columns) and y (rows), and each
// axis's name.
struct AxisTicks {
  std::vector<AxisTick> x;
  std::vector<AxisTick> y;
  std::string xName;
  std::string yName;
};

// The ticks of `scene` on cells of `cellSize` pixels, spaced so that labels
// `labelWidth` pixels wide do not touch: cell indices from 0 ("x", "y"), or
// with the scene's map placement the map X of each column's centre and map Y
// of each row's ("X", "Y"), in the shortest text that reads back as the same
// double.
AxisTicks axisTicks(const MapScene& scene, double cellSize,
                    const std::function<double(const std::string&)>& labelWidth);

void paintAxes(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
