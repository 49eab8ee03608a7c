// Flow arrows, batched by colour: one stroked path of shafts and one filled
// path of heads per colour, however many cells there are.
#include "map/flow_arrows.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "map/cell_layer.hpp"
#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {
namespace {

// Draws one arrow per open cell in two passes over the grid, dark arrows on light cells and then
// light arrows on dark ones. Within a pass the shafts are gathered into one path and stroked, then
// the heads into another and filled. The two path builders only add to the current path and leave
// colour, line width and painting to their caller, which is how the legend's compass can share
// them.
constexpr double kArrowLength = 0.72;  // of the cell
constexpr double kHeadLength = 0.36;   // of the arrow
constexpr double kHeadHalfWidth = 0.24;
// Cells lighter than this get a dark arrow.
constexpr double kLightCell = 0.42;

PixelPoint direction(double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  return {std::cos(radians), -std::sin(radians)};  // the picture's y grows downward
}

}  // namespace

void addArrowShaft(cairo_t* cr, PixelPoint centre, double degrees, double length) {
  const PixelPoint d = direction(degrees);
  const double back = length / 2;
  // Stops a little inside the head, so that no gap shows between them: for length 10 the shaft
  // ends 2.12 past the centre, while the head's base is at 1.4.
  const double shaftEnd = length / 2 - length * kHeadLength * 0.8;
  cairo_move_to(cr, centre.x - d.x * back, centre.y - d.y * back);
  cairo_line_to(cr, centre.x + d.x * shaftEnd, centre.y + d.y * shaftEnd);
}

void addArrowHead(cairo_t* cr, PixelPoint centre, double degrees, double length) {
  const PixelPoint d = direction(degrees);
  const PixelPoint tip{centre.x + d.x * length / 2, centre.y + d.y * length / 2};
  const PixelPoint base{tip.x - d.x * length * kHeadLength, tip.y - d.y * length * kHeadLength};
  const double half = length * kHeadHalfWidth;
  cairo_move_to(cr, tip.x, tip.y);
  cairo_line_to(cr, base.x - d.y * half, base.y + d.x * half);
  cairo_line_to(cr, base.x + d.y * half, base.y - d.x * half);
  cairo_close_path(cr);
}

void paintFlowArrows(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale) {
  const double cell = layout.cellSize();
  if (cell < kMinArrowCell) return;
  const DenseGrid& grid = scene.grid();
  const double length = cell * kArrowLength;

  for (const bool onLight : {true, false}) {
    const auto forEachArrow = [&](auto add) {
      for (std::size_t index = 0; index < grid.cellCount(); ++index) {
        if (scene.kindOf(index) == CellKind::kBlocked) continue;
        // An open cell passes this test in exactly one of the two passes, so it gets a single
        // arrow.
        if ((luminanceOf(cellColour(scene, scale, index)) > kLightCell) != onLight) continue;
        add(layout.cellBox(grid.pointAt(index)).centre(), static_cast<double>(grid.values()[index]));
      }
    };
    forEachArrow([&](PixelPoint centre, double degrees) { addArrowShaft(cr, centre, degrees, length); });
    setColour(cr, onLight ? palette::kDarkMark : palette::kLightMark);
    // A sixteenth of the cell but at least 1 pixel: 32-pixel cells give 2, 10-pixel cells 1 rather
    // than 0.625.
    cairo_set_line_width(cr, std::max(1.0, cell / 16));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Stroking clears the path, so the heads added next are filled without the shafts; the colour
    // stays set for both.
    cairo_stroke(cr);
    forEachArrow([&](PixelPoint centre, double degrees) { addArrowHead(cr, centre, degrees, length); });
    cairo_fill(cr);
  }
}

}  // namespace quorvane
