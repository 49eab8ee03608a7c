// Route line and source and target marks.
#include "map/route_layer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {
namespace {

// Marks are drawn no smaller than this, so they show on tiny cells.
constexpr double kMinMarkSize = 12.0;

double markLineWidth(double size) { return std::clamp(size * 0.1, 2.0, 4.0); }

// Strokes the current path twice: a wider white rim, then red on top.
void strokeWithRim(cairo_t* cr, double width, double rim = 3.0) {
  setColour(cr, palette::kRouteCasing);
  cairo_set_line_width(cr, width + rim);
  cairo_stroke_preserve(cr);
  setColour(cr, palette::kRoute);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

}  // namespace

double routeWidth(double cellSize) { return std::clamp(cellSize * 0.2, 2.0, 6.0); }

void drawSourceMark(cairo_t* cr, PixelPoint at, double size) {
  cairo_new_path(cr);
  cairo_arc(cr, at.x, at.y, size * 0.36, 0.0, 2 * std::numbers::pi);
  strokeWithRim(cr, markLineWidth(size));
}

void drawTargetMark(cairo_t* cr, PixelPoint at, double size) {
  const double half = size * 0.34;
  cairo_new_path(cr);
  cairo_rectangle(cr, at.x - half, at.y - half, 2 * half, 2 * half);
  strokeWithRim(cr, markLineWidth(size));
}

double routeThinning(std::size_t routes) { return routes <= 4 ? 1.0 : 2.0 / std::sqrt(static_cast<double>(routes)); }

void drawRouteLine(cairo_t* cr, const std::vector<PixelPoint>& points, double width, double rim) {
  if (points.size() < 2) return;
  cairo_new_path(cr);
  cairo_move_to(cr, points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  strokeWithRim(cr, width, rim);
}

namespace {

// The lines an escape picture draws: each start's route, or each route of
// its pair.
std::vector<const std::vector<Point>*> escapeLines(const MapScene& scene) {
  std::vector<const std::vector<Point>*> lines;
  for (const EscapewayPair& pair : scene.escapewayPairs()) {
    for (const Escapeway* route : {&pair.first, &pair.second}) {
      if (!route->cells.empty()) lines.push_back(&route->cells);
    }
  }
  if (!scene.escapewayPairs().empty()) return lines;
  for (const EscapeRoute& route : scene.escapeRoutes()) {
    if (!route.cells.empty()) lines.push_back(&route.cells);
  }
  return lines;
}

}  // namespace

void paintRoute(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  const std::vector<const std::vector<Point>*> lines = escapeLines(scene);
  const std::size_t routes = lines.size();
  const double thinning = routeThinning(routes);
  const auto drawPath = [&](const std::vector<Point>& path) {
    std::vector<PixelPoint> points;
    points.reserve(path.size());
    for (const Point p : path) points.push_back(layout.anchorOf(p));
    if (thinning == 1.0) {
      drawRouteLine(cr, points, routeWidth(layout.cellSize()));
    } else {
      drawRouteLine(cr, points, std::max(routeWidth(layout.cellSize()) * thinning, 1.0), std::max(3.0 * thinning, 1.0));
    }
  };
  const double size = std::max(layout.cellSize(), kMinMarkSize);
  if (scene.isEscape()) {
    // Every line first, then the marks on top, so no line hides a start or
    // a target; a start that reaches no target is left out, but for its
    // pair, where a start without one is marked all the more.
    for (const std::vector<Point>* line : lines) drawPath(*line);
    const bool pairs = !scene.escapewayPairs().empty();
    for (std::size_t k = 0; k < scene.escapeStarts().size(); ++k) {
      if (pairs || !scene.escapeRoutes()[k].cells.empty()) {
        drawSourceMark(cr, layout.anchorOf(scene.escapeStarts()[k]), size);
      }
    }
    for (const Point target : scene.escapeTargets()) drawTargetMark(cr, layout.anchorOf(target), size);
    return;
  }
  if (scene.route()) drawPath(scene.route()->path);
  if (scene.from()) drawSourceMark(cr, layout.anchorOf(*scene.from()), size);
  if (scene.to()) drawTargetMark(cr, layout.anchorOf(*scene.to()), size);
}

}  // namespace quorvane
