// Frame, title and axes.
#include "map/axes.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "grid/geo_reference.hpp"
#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {
namespace {

constexpr double kTickLength = 4.0;
constexpr double kLabelSize = 11.0;

std::string titleOf(const MapScene& scene) {
  const DenseGrid& grid = scene.grid();
  std::string title = std::filesystem::path(scene.name()).filename().string() + "  \u2014  " +
                      std::to_string(grid.width()) + " \u00d7 " + std::to_string(grid.height()) + " cells";
  if (scene.from()) {
    title += ", costs from (";
    title += std::to_string(scene.from()->x);
    title += ',';
    title += std::to_string(scene.from()->y);
    title += ')';
  }
  if (scene.isEscape()) {
    const std::size_t targets = scene.escapeTargets().size();
    title += targets == 1 ? ", costs to " + pointText(scene.escapeTargets().front())
                          : ", costs to the nearest of " + std::to_string(targets) + " targets";
  }
  return title;
}

// A tick's label: the cell index, or a map coordinate of the cell's centre.
std::string tickLabel(const MapScene& scene, std::int64_t cell, bool alongX) {
  if (!scene.mapPlacement()) return std::to_string(cell);
  const auto index = static_cast<std::int32_t>(cell);
  const MapXY centre = cellCentre(*scene.mapPlacement(), alongX ? Point{index, 0} : Point{0, index});
  return shortestText(alongX ? centre.x : centre.y);
}

}  // namespace

std::int64_t tickStep(double cellSize, double minSpacing) {
  for (std::int64_t power = 1;; power *= 10) {
    for (const std::int64_t factor : {1, 2, 5}) {
      const std::int64_t step = factor * power;
      if (static_cast<double>(step) * cellSize >= minSpacing || power > (std::int64_t{1} << 40)) return step;
    }
  }
}

AxisTicks axisTicks(const MapScene& scene, double cellSize,
                    const std::function<double(const std::string&)>& labelWidth) {
  const std::int32_t maxX = scene.grid().maxX();
  const std::int32_t maxY = scene.grid().maxY();
  // Cell indices grow toward the last column; map coordinates may shrink.
  double widest = labelWidth(tickLabel(scene, maxX, true));
  if (scene.mapPlacement()) widest = std::max(widest, labelWidth(tickLabel(scene, 0, true)));
  AxisTicks ticks;
  const std::int64_t stepX = tickStep(cellSize, widest + 12.0);
  const std::int64_t stepY = tickStep(cellSize, 18.0);
  for (std::int64_t x = 0; x <= maxX; x += stepX) ticks.x.push_back(AxisTick{x, tickLabel(scene, x, true)});
  for (std::int64_t y = 0; y <= maxY; y += stepY) ticks.y.push_back(AxisTick{y, tickLabel(scene, y, false)});
  // Capitals, as a list of map points names its columns.
  ticks.xName.assign(1, scene.mapPlacement() ? 'X' : 'x');
  ticks.yName.assign(1, scene.mapPlacement() ? 'Y' : 'y');
  return ticks;
}

void paintAxes(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  const PixelBox& grid = layout.grid();
  const PixelBox left = layout.leftStrip();
  const PixelBox below = layout.bottomStrip();
  const double cell = layout.cellSize();

  drawText(cr, titleOf(scene), PixelPoint{layout.title().left, layout.title().centre().y},
           TextStyle{15.0, true, Align::kLeft, palette::kText});

  setColour(cr, palette::kFrame);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, grid.left - 0.5, grid.top - 0.5, grid.width + 1, grid.height + 1);
  cairo_stroke(cr);

  const TextStyle label{kLabelSize, false, Align::kCentre, palette::kText};
  const AxisTicks ticks = axisTicks(scene, cell, [&](const std::string& text) { return textWidth(cr, text, label); });

  // x along the bottom, below the marker strip; y up the left side, left of
  // the marker strip. Ticks first as one path, then their labels.
  const double axisY = below.bottom() + (below.height > 0 ? 0.0 : 1.0);
  const double axisX = left.left - (left.width > 0 ? 0.0 : 1.0);
  const auto columnCentre = [&](std::int64_t x) {
    return layout.cellBox(Point{static_cast<std::int32_t>(x), 0}).centre().x;
  };
  const auto rowCentre = [&](std::int64_t y) {
    return layout.cellBox(Point{0, static_cast<std::int32_t>(y)}).centre().y;
  };
  for (const AxisTick& tick : ticks.x) {
    cairo_move_to(cr, columnCentre(tick.cell), axisY);
    cairo_line_to(cr, columnCentre(tick.cell), axisY + kTickLength);
  }
  for (const AxisTick& tick : ticks.y) {
    cairo_move_to(cr, axisX, rowCentre(tick.cell));
    cairo_line_to(cr, axisX - kTickLength, rowCentre(tick.cell));
  }
  setColour(cr, palette::kFrame);
  cairo_stroke(cr);

  for (const AxisTick& tick : ticks.x) {
    drawText(cr, tick.label, PixelPoint{columnCentre(tick.cell), axisY + kTickLength + 9.0}, label);
  }
  TextStyle yLabel = label;
  yLabel.align = Align::kRight;
  for (const AxisTick& tick : ticks.y) {
    drawText(cr, tick.label, PixelPoint{axisX - kTickLength - 3.0, rowCentre(tick.cell)}, yLabel);
  }
  const TextStyle axisName{12.0, true, Align::kCentre, palette::kText};
  drawText(cr, ticks.xName + " \u2192", PixelPoint{grid.centre().x, axisY + kTickLength + 27.0}, axisName);
  cairo_save(cr);
  cairo_translate(cr, 12.0, grid.centre().y);
  cairo_rotate(cr, -std::numbers::pi / 2);
  drawText(cr, ticks.yName + " \u2192", PixelPoint{0.0, 0.0}, axisName);
  cairo_restore(cr);
}

}  // namespace quorvane
