// Outside points in the strips.
#include "map/edge_markers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {

// Shades the strips beside the grid and draws an outlined triangle for each listed point outside
// the rectangle, with positions and strip boxes taken from the layout. The legend calls the
// triangle routine for its sample too.
void drawOutsideMarker(cairo_t* cr, PixelPoint at, double size, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const double dx = std::cos(radians);
  const double dy = -std::sin(radians);
  const double half = size / 2;
  cairo_new_path(cr);
  cairo_move_to(cr, at.x + dx * half, at.y + dy * half);
  // The rear corners lie half the size behind the centre and 0.8 of that to either side: size 10
  // at 0 degrees puts them at x - 5, y - 4 and y + 4.
  cairo_line_to(cr, at.x - dx * half - dy * half * 0.8, at.y - dy * half + dx * half * 0.8);
  cairo_line_to(cr, at.x - dx * half + dy * half * 0.8, at.y - dy * half - dx * half * 0.8);
  cairo_close_path(cr);
  setColour(cr, palette::kOutsideMarker);
  cairo_fill_preserve(cr);
  setColour(cr, palette::kText);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

void paintEdgeMarkers(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  if (scene.outsidePoints().empty()) return;
  for (const PixelBox& strip : {layout.leftStrip(), layout.bottomStrip()}) {
    if (strip.width <= 0 || strip.height <= 0) continue;
    cairo_rectangle(cr, strip.left, strip.top, strip.width, strip.height);
  }
  setColour(cr, Rgb{0.96, 0.96, 0.96});
  cairo_fill(cr);

  // Follows the cell size between 8 and 14 pixels, so a marker stays inside its 16-pixel strip.
  const double size = std::min(MapLayout::kStripWidth - 2, std::max(layout.cellSize(), 8.0));
  for (const Point p : scene.outsidePoints()) {
    const double degrees = p.x < 0 && p.y < 0 ? 45.0 : p.x < 0 ? 0.0 : 90.0;
    drawOutsideMarker(cr, layout.anchorOf(p), size, degrees);
  }
}

}  // namespace quorvane
