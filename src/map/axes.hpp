// The frame round the grid, the title above it, and the x and y axes with
// ticks at cell centres: x grows to the right, y grows upward.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "map/layout.hpp"
#include "map/map_scene.hpp"

namespace quorvane {

// The smallest step of 1, 2 or 5 times a power of ten at which ticks on cells
// of `cellSize` pixels are at least `minSpacing` pixels apart.
std::int64_t tickStep(double cellSize, double minSpacing);

void paintAxes(cairo_t* cr, const MapScene& scene, const MapLayout& layout);

}  // namespace quorvane
