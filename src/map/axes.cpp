// Frame, title and axes.
#include "map/axes.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "grid/geo_reference.hpp"
#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {
namespace {

// Measures, places and draws the text and ticks round the grid. axesLayout comes first and fixes
// the left margin from the measured y labels; placeAxes then turns a layout into positions and
// boxes without drawing; paintAxes strokes and writes the result, along with the title and frame.
// Text widths decide both the margin and the ticks, so layout and placement agree only when given
// the same measuring functions.
constexpr double kTickLength = 4.0;
// From a y label's right end to its tick.
constexpr double kLabelGap = 3.0;
// The y name runs up the left edge, centred this far in, and keeps this gap
// from the y labels.
constexpr double kYNameCentre = 12.0;
constexpr double kNameGap = 4.0;
const TextStyle kLabel{11.0, false, Align::kCentre, palette::kText};
const TextStyle kAxisName{12.0, true, Align::kCentre, palette::kText};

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
    // One target is named by its point, any other number by its count, so front() is never called
    // on an empty list.
    title += targets == 1 ? ", costs to " + pointText(scene.escapeTargets().front())
                          : ", costs to the nearest of " + std::to_string(targets) + " targets";
  }
  return title;
}

bool overlaps(const PixelBox& a, const PixelBox& b) {
  // The comparisons are strict, so boxes that merely share an edge do not overlap: one ending at x
  // = 50 leaves room for one starting at 50.
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

}  // namespace

AxisTextWidths cairoTextWidths(cairo_t* cr) {
  // The functions keep the bare pointer, so the context must outlive them.
  return AxisTextWidths{[cr](const std::string& text) { return textWidth(cr, text, kLabel); },
                        [cr](const std::string& text) { return textWidth(cr, text, kAxisName); }};
}

MapLayout axesLayout(const MapScene& scene, const AxisTextWidths& widths) {
  MapShape shape = scene.shape();
  MapLayout layout(shape);
  if (!shape.mapAxes) return layout;
  // A wider margin may shrink the cells, and so widen the tick step and round
  // the labels shorter: a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    double widest = 0.0;
    for (const AxisTick& tick : axisTicks(scene, layout.cellSize(), widths.label).y) {
      widest = std::max(widest, widths.label(tick.label));
    }
    // From the picture's left edge inward: the name's centre, half its height, then the gaps,
    // label and tick. The fixed parts come to 30 pixels, so a widest label of 40 needs a margin of
    // 70.
    const double needed = kYNameCentre + kAxisName.size / 2 + kNameGap + widest + kTickLength + kLabelGap + 1.0;
    // The margin is only ever raised, never lowered, so the rounds cannot swing between two
    // widths.
    if (needed <= shape.mapLeftAxisWidth) break;
    shape.mapLeftAxisWidth = needed;
    layout = MapLayout(shape);
  }
  return layout;
}

PlacedAxes placeAxes(const MapScene& scene, const MapLayout& layout, const AxisTextWidths& widths) {
  const PixelBox& grid = layout.grid();
  const PixelBox left = layout.leftStrip();
  const PixelBox below = layout.bottomStrip();
  // x along the bottom, below the marker strip; y up the left side, left of
  // the marker strip.
  const double axisY = below.bottom() + (below.height > 0 ? 0.0 : 1.0);
  // Ticks start at the outer edge of the marker strip, or one pixel further out when there is no
  // strip.
  const double axisX = left.left - (left.width > 0 ? 0.0 : 1.0);
  const auto placed = [](const std::string& text, PixelPoint at, Align align, double width, double height) {
    // For a text 40 wide at x = 100 the left edge is 100, 80 or 60 when aligned left, centred or
    // right. Vertically `at` is the middle of the box.
    const double leftEdge = align == Align::kLeft ? at.x : align == Align::kCentre ? at.x - width / 2 : at.x - width;
    return PlacedText{text, at, align, PixelBox{leftEdge, at.y - height / 2, width, height}};
  };

  PlacedAxes axes;
  axes.xAxisY = axisY;
  axes.yAxisX = axisX;
  // Same cell size and label widths as in axesLayout's measuring, so these are the y labels the
  // margin was widened for.
  AxisTicks all = axisTicks(scene, layout.cellSize(), widths.label);
  for (const AxisTick& tick : all.x) {
    const PixelPoint at{layout.cellBox(Point{static_cast<std::int32_t>(tick.cell), 0}).centre().x,
                        axisY + kTickLength + 9.0};
    PlacedText label = placed(tick.label, at, Align::kCentre, widths.label(tick.label), kLabel.size);
    // Skipping before either push below keeps ticks.x and xLabels parallel.
    if (label.box.left < 0.0 || label.box.right() > layout.imageWidth() || overlaps(label.box, layout.legend())) {
      continue;
    }
    axes.ticks.x.push_back(tick);
    axes.xLabels.push_back(std::move(label));
  }
  for (const AxisTick& tick : all.y) {
    const PixelPoint at{axisX - kTickLength - kLabelGap,
                        layout.cellBox(Point{0, static_cast<std::int32_t>(tick.cell)}).centre().y};
    axes.yLabels.push_back(placed(tick.label, at, Align::kRight, widths.label(tick.label), kLabel.size));
  }
  // Moved only now, as the loop above still reads the labels; no y tick is dropped, so the whole
  // list matches yLabels.
  axes.ticks.y = std::move(all.y);
  axes.ticks.xName = all.xName;
  axes.ticks.yName = all.yName;
  axes.xName = placed(all.xName + " \u2192", PixelPoint{grid.centre().x, axisY + kTickLength + 27.0}, Align::kCentre,
                      widths.name(all.xName + " \u2192"), kAxisName.size);
  // Drawn turned a quarter left about its centre: upright, its box is as wide
  // as the text is high.
  const std::string yName = all.yName + " \u2192";
  const double yNameLength = widths.name(yName);
  axes.yName = PlacedText{
      yName, PixelPoint{kYNameCentre, grid.centre().y}, Align::kCentre,
      PixelBox{kYNameCentre - kAxisName.size / 2, grid.centre().y - yNameLength / 2, kAxisName.size, yNameLength}};
  return axes;
}

void paintAxes(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  const PixelBox& grid = layout.grid();
  drawText(cr, titleOf(scene), PixelPoint{layout.title().left, layout.title().centre().y},
           TextStyle{15.0, true, Align::kLeft, palette::kText});

  setColour(cr, palette::kFrame);
  cairo_set_line_width(cr, 1.0);
  // Half a pixel out, a one-pixel line fills whole pixels just outside the cells: for a grid from
  // 100 to 300 it covers 99 to 100 and 300 to 301.
  cairo_rectangle(cr, grid.left - 0.5, grid.top - 0.5, grid.width + 1, grid.height + 1);
  cairo_stroke(cr);

  const PlacedAxes axes = placeAxes(scene, layout, cairoTextWidths(cr));
  // Ticks first as one path, then their labels.
  for (const PlacedText& label : axes.xLabels) {
    // Stroking the frame emptied the path, and each move starts a new subpath, so the single
    // stroke after both loops leaves the ticks unconnected.
    cairo_move_to(cr, label.at.x, axes.xAxisY);
    cairo_line_to(cr, label.at.x, axes.xAxisY + kTickLength);
  }
  for (const PlacedText& label : axes.yLabels) {
    cairo_move_to(cr, axes.yAxisX, label.at.y);
    cairo_line_to(cr, axes.yAxisX - kTickLength, label.at.y);
  }
  setColour(cr, palette::kFrame);
  cairo_stroke(cr);

  for (const std::vector<PlacedText>* labels : {&axes.xLabels, &axes.yLabels}) {
    for (const PlacedText& label : *labels) {
      // The alignment comes from the label because kLabel is centred, while y labels end at their
      // point.
      drawText(cr, label.text, label.at, TextStyle{kLabel.size, false, label.align, palette::kText});
    }
  }
  drawText(cr, axes.xName.text, axes.xName.at, kAxisName);
  cairo_save(cr);
  // The origin moves to the name's centre before the turn, so the text rotates about that point
  // and is drawn at zero. Restoring afterwards keeps the turn from later drawing.
  cairo_translate(cr, axes.yName.at.x, axes.yName.at.y);
  cairo_rotate(cr, -std::numbers::pi / 2);
  drawText(cr, axes.yName.text, PixelPoint{0.0, 0.0}, kAxisName);
  cairo_restore(cr);
}

}  // namespace quorvane
