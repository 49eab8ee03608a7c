// The legend, drawn top to bottom in the legend box.
#include "map/legend.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"
#include "map/cell_layer.hpp"
#include "map/drawing.hpp"
#include "map/edge_markers.hpp"
#include "map/flow_arrows.hpp"
#include "map/palette.hpp"
#include "map/route_layer.hpp"
#include "results/number_format.hpp"

namespace quorvane {
namespace {

constexpr double kBarWidth = 18.0;
constexpr double kBarHeight = 200.0;
constexpr double kRowHeight = 22.0;
constexpr double kSwatch = 14.0;
// Counts the intervals, so the bar has 49 colour stops, both ends included.
constexpr int kBarStops = 48;

const TextStyle kHeading{12.5, true, Align::kLeft, palette::kText};
const TextStyle kBody{11.5, false, Align::kLeft, palette::kText};
const TextStyle kNote{10.5, false, Align::kLeft, Rgb{0.35, 0.35, 0.35}};

// Tick values, costs and the scale bar's length all pass through here, so the legend writes its
// numbers one way.
std::string numberText(double value) {
  char text[32];
  return std::string(text, formatDouble(text, value, Precision{6}));
}

// Which way map north points on the picture, as a unit step (y down).
PixelPoint northOnPicture(const GeoReference& placement) {
  // Three neighbouring centres give the map step of one cell right (ax, ay) and one cell up (bx,
  // by), so a rotated or sheared grid is handled like a straight one.
  const MapXY origin = cellCentre(placement, Point{0, 0});
  const MapXY alongX = cellCentre(placement, Point{1, 0});
  const MapXY alongY = cellCentre(placement, Point{0, 1});
  const double ax = alongX.x - origin.x;
  const double ay = alongX.y - origin.y;
  const double bx = alongY.x - origin.x;
  const double by = alongY.y - origin.y;
  const double det = ax * by - bx * ay;
  // The two steps are parallel or zero, so they cannot be inverted; north is then taken as
  // straight up.
  if (det == 0.0) return PixelPoint{0.0, -1.0};
  // The step in cells (x right, y up) that goes one map unit north.
  const double cellsX = -bx / det;
  // Solves cellsX * a + cellsY * b = (0, 1). For a north-up grid of 10 unit cells, det is 100 and
  // the step is (0, 0.1), which becomes (0, -1) on the picture.
  const double cellsY = ax / det;
  const double length = std::hypot(cellsX, cellsY);
  return PixelPoint{cellsX / length, -cellsY / length};
}

// The longest distance of 1, 2 or 5 times a power of ten up to `most`.
double roundDistance(double most) {
  // The limit must be above zero for the logarithm. For 562.5 the power is 100, and 5 * 100 is the
  // first step that fits.
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= most) return step * power;
  }
  // Reached when rounding in the logarithm or the power leaves it a hair above the limit.
  return power;
}

// The linear unit a coordinate system's WKT names last (its axes' unit), as
// a scale bar names it; "map units" for a placement with no system.
std::string unitName(const std::string& wkt) {
  // A projected system's WKT gives the degree unit of its geographic base before its own unit, so
  // the search runs from the end.
  const std::size_t unit = wkt.rfind("UNIT[\"");
  if (unit == std::string::npos) return "map units";
  // Skips the six characters of the search text, to the first letter of the name.
  const std::size_t start = unit + 6;
  // Without a closing quote the count is huge and substr takes the rest of the text.
  std::string name = wkt.substr(start, wkt.find('"', start) - start);
  if (name == "metre" || name == "meter") return "m";
  if (name == "kilometre" || name == "kilometer") return "km";
  if (name == "foot" || name == "international foot") return "ft";
  if (name == "US survey foot" || name == "Foot_US") return "US ft";
  if (name == "degree") return "\u00b0";
  return name;
}

// Draws the legend from the top, one row at a time.
class LegendWriter {
 public:
  // The cursor y_ is what ties the rows together: each drawing method starts at it and moves it
  // past what it drew, so the order of calls is the order down the legend.
  LegendWriter(cairo_t* cr, const PixelBox& box) : cr_(cr), left_(box.left), y_(box.top + 6.0) {}

  void heading(const std::string& text) {
    drawText(cr_, text, {left_, y_ + 7.0}, kHeading);
    y_ += 22.0;
  }
  void note(const std::string& text) {
    drawText(cr_, text, {left_, y_ + 6.0}, kNote);
    y_ += 16.0;
  }
  void gap(double pixels) { y_ += pixels; }
  double bottom() const { return y_; }

  // A row with a symbol drawn by `symbol` (given the symbol's centre) and a label.
  template <typename Symbol>
  void row(const std::string& label, Symbol symbol) {
    // Symbol and label share this centre line. The symbol is centred 9 pixels in from the left and
    // the label starts at 26, so labels line up under one another.
    const PixelPoint centre{left_ + kSwatch / 2 + 2.0, y_ + kRowHeight / 2};
    symbol(centre);
    drawText(cr_, label, {left_ + kSwatch + 12.0, centre.y}, kBody);
    y_ += kRowHeight;
  }
  void swatch(const std::string& label, Rgb colour, bool hatched = false) {
    row(label, [&](PixelPoint c) {
      cairo_rectangle(cr_, c.x - kSwatch / 2, c.y - kSwatch / 2, kSwatch, kSwatch);
      setColour(cr_, colour);
      // The rectangle is kept as the path for the hatch and the frame that follow.
      cairo_fill_preserve(cr_);
      if (hatched) {
        cairo_pattern_t* hatch = makeUnreachableHatch();
        cairo_set_source(cr_, hatch);
        cairo_fill_preserve(cr_);
        // The context holds its own reference while the hatch is its source, so this gives up the
        // one obtained here without spoiling the drawing.
        cairo_pattern_destroy(hatch);
      }
      setColour(cr_, palette::kFrame);
      cairo_set_line_width(cr_, 1.0);
      cairo_stroke(cr_);
    });
  }

  // The vertical colour bar, cost 0 at the bottom, with labelled ticks.
  void colourBar(const LogCostScale& scale, const std::string& zeroName) {
    const double top = y_ + 6.0;
    const double bottom = top + kBarHeight;
    // Runs from bottom to top, so that stop 0, the colour of cost 0, lies at the bottom.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, bottom, 0.0, top);
    for (int i = 0; i <= kBarStops; ++i) {
      const double t = static_cast<double>(i) / kBarStops;
      // The stops are places on the 0..1 scale, not costs. Ticks are put at scale.position, so
      // they meet the right colour without the bar knowing about logarithms.
      const Rgb c = viridis(t);
      cairo_pattern_add_color_stop_rgb(gradient, t, c.r, c.g, c.b);
    }
    cairo_rectangle(cr_, left_, top, kBarWidth, kBarHeight);
    cairo_set_source(cr_, gradient);
    cairo_fill(cr_);
    cairo_pattern_destroy(gradient);
    setColour(cr_, palette::kFrame);
    cairo_set_line_width(cr_, 1.0);
    // Set half a pixel outside the bar, so that on whole coordinates the one pixel line fills one
    // row of pixels instead of half-shading two.
    cairo_rectangle(cr_, left_ - 0.5, top - 0.5, kBarWidth + 1, kBarHeight + 1);
    cairo_stroke(cr_);

    const std::vector<double> ticks = scale.ticks();
    for (const double tick : ticks) {
      // Taken from the bottom because y grows downwards: a position of 0.25 puts the tick 50
      // pixels above the bar's lower end.
      const double y = bottom - scale.position(tick) * kBarHeight;
      cairo_move_to(cr_, left_ + kBarWidth, y);
      cairo_line_to(cr_, left_ + kBarWidth + 5.0, y);
    }
    // The tick marks were gathered into one path and take the frame's colour and width, which are
    // still set.
    cairo_stroke(cr_);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const double y = bottom - scale.position(ticks[i]) * kBarHeight;
      std::string label = numberText(ticks[i]);
      // Relies on ticks being in rising order, with 0 first and the dearest cost last. A lone tick
      // is both, and gets just the name for zero.
      if (i + 1 == ticks.size() && ticks.size() > 1) label += "  (dearest cell)";
      if (i == 0) label += "  (" + zeroName + ")";
      drawText(cr_, label, {left_ + kBarWidth + 9.0, y}, kBody);
    }
    // Measured from the bar's end rather than the old cursor, leaving 14 pixels clear of the
    // lowest label.
    y_ = bottom + 14.0;
  }

  // Two arrows from one corner, along +x and +y, labelled as `labels` says.
  void compass(const CompassLabels& labels) {
    // The corner lies 46 pixels down, so that the 40 pixel upward arrow stays below the cursor.
    const PixelPoint origin{left_ + 8.0, y_ + 46.0};
    constexpr double kLength = 40.0;
    // The arrow helpers take an arrow's centre, so each is moved half its length from the corner
    // to make both start there.
    const PixelPoint right{origin.x + kLength / 2, origin.y};
    const PixelPoint up{origin.x, origin.y - kLength / 2};
    addArrowShaft(cr_, right, 0.0, kLength);
    addArrowShaft(cr_, up, 90.0, kLength);
    setColour(cr_, palette::kText);
    cairo_set_line_width(cr_, 2.0);
    // The shafts are stroked before the heads are added, since the heads are filled and need a
    // path of their own.
    cairo_stroke(cr_);
    addArrowHead(cr_, right, 0.0, kLength);
    addArrowHead(cr_, up, 90.0, kLength);
    cairo_fill(cr_);
    drawText(cr_, labels.right, {origin.x + kLength + 6.0, origin.y}, kBody);
    drawText(cr_, labels.up, {origin.x + 8.0, origin.y - kLength + 4.0}, kBody);
    drawText(cr_, labels.rest, {left_, origin.y + 18.0}, kNote);
    // Clears the note drawn 18 pixels below the corner.
    y_ = origin.y + 30.0;
  }

  // A north arrow, and a scale bar as long as a round distance in map units.
  void scaleAndNorth(const GeoReference& placement, double cellSize) {
    // The arrow's foot, which stays put while its tip swings round with the grid's north.
    const PixelPoint base{left_ + 10.0, y_ + 58.0};
    const PixelPoint north = northOnPicture(placement);
    constexpr double kArrow = 40.0;
    const PixelPoint tip{base.x + north.x * kArrow, base.y + north.y * kArrow};
    // The y step is negated to turn a picture direction into an angle with 90 up: north at (0, -1)
    // gives atan2(1, 0), or 90 degrees.
    const double degrees = std::atan2(-north.y, north.x) * 180.0 / std::numbers::pi;
    addArrowShaft(cr_, PixelPoint{(base.x + tip.x) / 2, (base.y + tip.y) / 2}, degrees, kArrow);
    setColour(cr_, palette::kText);
    cairo_set_line_width(cr_, 2.0);
    cairo_stroke(cr_);
    addArrowHead(cr_, PixelPoint{(base.x + tip.x) / 2, (base.y + tip.y) / 2}, degrees, kArrow);
    cairo_fill(cr_);
    // Placed 9 pixels past the tip along the arrow's own direction, so the letter follows a tilted
    // arrow.
    drawText(cr_, "N", {tip.x + north.x * 9.0, tip.y + north.y * 9.0},
             TextStyle{12.5, true, Align::kCentre, palette::kText});

    const ScaleBar scaleBar = scaleBarFor(placement, cellSize);
    const double pixels = scaleBar.pixels;
    // Starts 30 pixels right of the arrow's foot, leaving room for the arrow.
    const double barLeft = left_ + 40.0;
    const double barY = y_ + 40.0;
    for (int half = 0; half < 2; ++half) {
      // Each half is half the distance: a bar of 133.3 pixels for 500 units changes colour at 250.
      cairo_rectangle(cr_, barLeft + half * pixels / 2, barY, pixels / 2, 6.0);
      setColour(cr_, half == 0 ? palette::kText : palette::kBackground);
      cairo_fill_preserve(cr_);
      setColour(cr_, palette::kText);
      cairo_set_line_width(cr_, 1.0);
      cairo_stroke(cr_);
    }
    drawText(cr_, "0", {barLeft, barY + 16.0}, TextStyle{kBody.size, false, Align::kCentre, palette::kText});
    drawText(cr_, numberText(scaleBar.units) + " " + scaleBar.unit, {barLeft + pixels, barY + 16.0},
             TextStyle{kBody.size, false, Align::kCentre, palette::kText});
    // A fixed height, whatever way the arrow points, so the legend's length does not depend on the
    // grid's rotation.
    y_ += 78.0;
  }

 private:
  // Borrowed from the caller, and not released here.
  cairo_t* cr_;
  double left_;
  // The top of the next row, in picture pixels.
  double y_;
};

constexpr double kMarkSize = 16.0;

// A route's symbol in the legend: a short bent line.
void drawRouteSymbol(cairo_t* cr, PixelPoint c) {
  drawRouteLine(cr, {{c.x - 8.0, c.y + 4.0}, {c.x, c.y - 3.0}, {c.x + 8.0, c.y + 2.0}}, 3.0);
}

// The rows of an escape picture: its targets, its starts and their routes,
// and the starts that reach no target.
void paintEscapeRows(cairo_t* cr, LegendWriter& legend, const MapScene& scene) {
  const double markSize = kMarkSize;
  const auto routeSymbol = [cr](PixelPoint c) { drawRouteSymbol(cr, c); };
  legend.gap(6.0);
  legend.heading("Escape routes");
  const std::vector<Point>& targets = scene.escapeTargets();
  // A single target is named by its cell, while several are just counted so the row stays short.
  legend.row(targets.size() == 1 ? "target " + pointText(targets.front()) : std::to_string(targets.size()) + " targets",
             [&](PixelPoint c) { drawTargetMark(cr, c, markSize); });
  std::vector<const EscapeRoute*> routed;
  for (const EscapeRoute& route : scene.escapeRoutes()) {
    // A route without cells marks a start that reaches no target; it is left out here and counted
    // as stranded below.
    if (!route.cells.empty()) routed.push_back(&route);
  }
  const std::size_t routes = routed.size();
  if (routes == 1) {
    // A route begins at its start, so its first cell names it.
    legend.row("start " + pointText(routed.front()->cells.front()),
               [&](PixelPoint c) { drawSourceMark(cr, c, markSize); });
    legend.row("escape route, cost " + numberText(routed.front()->cost), routeSymbol);
  } else if (routes > 1) {
    legend.row(std::to_string(routes) + " starts", [&](PixelPoint c) { drawSourceMark(cr, c, markSize); });
    legend.row(scene.escapewayPairs().empty() ? "escape route of each start" : "two escapeways of each start",
               routeSymbol);
  }
  // With 5 starts and 3 routes this leaves 2.
  const std::size_t stranded = scene.escapeRoutes().size() - routes;
  if (stranded > 0) {
    // The empty symbol draws nothing but keeps the text in line with the other labels.
    legend.row(std::to_string(stranded) + (stranded == 1 ? " start reaches" : " starts reach") + " no target",
               [](PixelPoint) {});
  }
}

}  // namespace

// The arrows are drawn the same way for every convention; what changes is the value written at
// each. The fields are the heading, the right arrow, the up arrow and the line for the other two
// directions.
CompassLabels compassLabels(AngleConvention angles) {
  // U+00B0 the degree sign, U+2212 the minus sign.
  switch (angles) {
    case AngleConvention::kAzimuth:
      // Bearings run clockwise from +y, so the right arrow is 90 and the up arrow 0, the reverse
      // of the mathematical angles below.
      return {"Flow angle t (compass bearing)", "90\u00b0 = +x", "0\u00b0 = +y",
              "270\u00b0 = \u2212x,  180\u00b0 = \u2212y"};
    case AngleConvention::kD8:
      return {"Flow code t (d8)", "1 = +x", "64 = +y", "16 = \u2212x,  4 = \u2212y"};
    case AngleConvention::kGrass:
      return {"Flow code t (GRASS, \u2212k as k)", "8 = +x", "2 = +y", "4 = \u2212x,  6 = \u2212y"};
    case AngleConvention::kTaudem:
      return {"Flow code t (TauDEM)", "1 = +x", "3 = +y", "5 = \u2212x,  7 = \u2212y"};
    case AngleConvention::kMath:
      return {"Flow angle t (math)", "0\u00b0 = +x", "90\u00b0 = +y", "180\u00b0 = \u2212x,  \u221290\u00b0 = \u2212y"};
    // Other values get the mathematical labels, with a heading that names no convention.
    default:
      return {"Flow angle t", "0\u00b0 = +x", "90\u00b0 = +y", "180\u00b0 = \u2212x,  \u221290\u00b0 = \u2212y"};
  }
}

ScaleBar scaleBarFor(const GeoReference& placement, double cellSize) {
  constexpr double kMostBar = 150.0;
  // The sign is dropped because a bar's length is wanted, even where map x falls along the
  // columns.
  const double unitsPerPixel = std::abs(placement.transform[1]) / cellSize;
  // With cells 30 units wide drawn at 8 pixels, a pixel is 3.75 units, so 150 pixels span 562.5
  // units. That rounds down to 500, a bar of 500 / 3.75 = 133.3 pixels.
  const double units = roundDistance(kMostBar * unitsPerPixel);
  return ScaleBar{units, units / unitsPerPixel, unitName(placement.projectionWkt)};
}

namespace {

// The kinds of cell the picture shows.
void paintCellRows(cairo_t* cr, LegendWriter& legend, const MapScene& scene) {
  legend.heading("Cells");
  legend.swatch("blocked (rock)", palette::kBlocked);
  if (scene.isEscape()) {
    legend.swatch("open, reaches no target", palette::kUnreachable, true);
  } else if (scene.hasCosts()) {
    // Whether a cell can be reached is told apart only when costs were worked out; otherwise open
    // cells share one plain swatch.
    legend.swatch("open, cannot be reached", palette::kUnreachable, true);
  } else {
    legend.swatch("open", palette::kOpen);
  }
  if (scene.showsHighlight()) {
    // The limit is optional and read unchecked, so this relies on showsHighlight being true only
    // when it is set.
    legend.swatch("dearer than " + numberText(*scene.look().highlightAbove), palette::kHighlight);
  }
  if (!scene.outsidePoints().empty()) {
    legend.row("listed outside the grid", [&](PixelPoint c) { drawOutsideMarker(cr, c, 12.0, 0.0); });
  }
}

// The flow's compass in the convention read, and the scale and north of a
// grid placed on the map.
void paintFlowAndScale(LegendWriter& legend, const MapScene& scene, const MapLayout& layout) {
  legend.gap(6.0);
  const CompassLabels labels = compassLabels(scene.angles());
  legend.heading(labels.heading);
  // Compares against the limit the arrow layer is declared with, so the note agrees with what the
  // picture shows.
  if (layout.cellSize() >= kMinArrowCell) {
    legend.note("arrows show each open cell's flow");
  } else {
    legend.note("cells too small to show flow arrows");
  }
  legend.compass(labels);
  if (scene.showsScaleBar()) {
    legend.gap(6.0);
    legend.heading("Scale and north");
    // The placement is read unchecked, so showsScaleBar must hold only for a scene that has one.
    legend.scaleAndNorth(*scene.mapPlacement(), layout.cellSize());
  }
}

}  // namespace

// The returned y is where the rows ended, which varies with the scene, so a caller can compare it
// with the room the layout gave.
double paintLegend(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale) {
  LegendWriter legend(cr, layout.legend());
  const double markSize = kMarkSize;
  const auto routeSymbol = [cr](PixelPoint c) { drawRouteSymbol(cr, c); };

  if (scene.isEscape()) {
    legend.heading("Least cost to the nearest target");
    legend.note("log scale, from every open cell");
    legend.colourBar(scale, "target");
  } else if (scene.hasCosts()) {
    // The source is read unchecked here: a scene with costs that is not an escape picture must
    // have one.
    legend.heading("Least cost from " + pointText(*scene.from()));
    legend.note("log scale, to every open cell");
    legend.colourBar(scale, "start");
  }

  paintCellRows(cr, legend, scene);

  if (scene.isEscape()) paintEscapeRows(cr, legend, scene);
  // Tested apart from the costs above, since the start has its own mark to explain.
  if (scene.from()) {
    legend.gap(6.0);
    legend.heading("Route");
    legend.row("start " + pointText(*scene.from()), [&](PixelPoint c) { drawSourceMark(cr, c, markSize); });
  }
  if (scene.to()) {
    legend.row("goal " + pointText(*scene.to()), [&](PixelPoint c) { drawTargetMark(cr, c, markSize); });
    // A scene with a goal must also hold a search result, even when the search failed; an empty
    // path is how failure shows.
    const SearchResult& route = *scene.route();
    if (route.path.empty()) {
      legend.row("no route: goal unreachable", [](PixelPoint) {});
    } else {
      legend.row("least-cost route, cost " + numberText(route.cost), routeSymbol);
    }
  }

  // Comes last, after the rows whose number varies, so its position depends on all of them.
  paintFlowAndScale(legend, scene, layout);
  return legend.bottom();
}

}  // namespace quorvane
