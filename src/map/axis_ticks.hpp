// Which cells the axes tick and what each tick says: cell indices, or for a
// georeferenced raster the map coordinates of the cell centres, rounded to
// what the spacing of the ticks needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map/map_scene.hpp"

namespace quorvane {

// The width in pixels of a label as drawn.
using LabelWidth = std::function<double(const std::string&)>;

// The smallest step of 1, 2 or 5 times a power of ten at which ticks on cells
// of `cellSize` pixels are at least `minSpacing` pixels apart.
std::int64_t tickStep(double cellSize, double minSpacing);

// Labels for map coordinates `values` on ticks `step` map units apart, all to
// one number of decimals: one digit below the step's leading digit, or one
// digit further where that reads every value back exactly (cells of 25 m have
// their centres at 12.5). So a label is never off by more than a twentieth of
// the step, and cells of 0.333... map units do not show every digit of a
// double. Values of 10^15 and beyond read in the shortest text of each.
std::vector<std::string> mapLabels(const std::vector<double>& values, double step);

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

// The ticks of `scene` on cells of `cellSize` pixels, x labels spaced so that
// no two of them, `labelWidth` wide, touch: cell indices from 0 ("x", "y"),
// or with the scene's map placement the map X of each column's centre and map
// Y of each row's ("X", "Y") by mapLabel.
AxisTicks axisTicks(const MapScene& scene, double cellSize, const LabelWidth& labelWidth);

}  // namespace quorvane
