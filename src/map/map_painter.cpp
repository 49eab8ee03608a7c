// The layers in painting order.
#include "map/map_painter.hpp"

#include <algorithm>

#include "map/axes.hpp"
#include "map/cell_layer.hpp"
#include "map/drawing.hpp"
#include "map/edge_markers.hpp"
#include "map/flow_arrows.hpp"
#include "map/legend.hpp"
#include "map/palette.hpp"
#include "map/route_layer.hpp"

namespace quorvane {
namespace {

constexpr double kMinLabelMark = 12.0;

// The picture's own title, centred in its band.
void paintTitleBand(cairo_t* cr, const MapScene& scene, const MapLayout& layout, TextLayer* texts) {
  if (scene.look().title.empty()) return;
  const PixelBox band = layout.titleBand();
  drawSelectableText(cr, texts, scene.look().title, band.centre(),
                     TextStyle{18.0, true, Align::kCentre, palette::kText});
}

// Each name beside its point's mark, up and to the right of it, or to the
// left where it would run past the grid's right edge.
void paintLabels(cairo_t* cr, const MapScene& scene, const MapLayout& layout, TextLayer* texts) {
  const double mark = std::max(layout.cellSize(), kMinLabelMark);
  const double offset = mark * 0.45 + 3.0;
  for (const PointLabel& label : scene.labels()) {
    const PixelPoint anchor = layout.anchorOf(label.cell);
    TextStyle style{11.5, true, Align::kLeft, palette::kText};
    PixelPoint at{anchor.x + offset, anchor.y - mark * 0.45};
    if (at.x + textWidth(cr, label.name, style) > layout.grid().right()) {
      style.align = Align::kRight;
      at.x = anchor.x - offset;
    }
    drawSelectableText(cr, texts, label.name, at, style, true);
  }
}

}  // namespace

void paintMap(cairo_t* cr, const MapScene& scene, const MapLayout& layout, TextLayer* texts) {
  const LogCostScale scale(scene.maxCost());
  setColour(cr, palette::kBackground);
  cairo_paint(cr);
  paintCells(cr, scene, layout, scale);
  paintFlowArrows(cr, scene, layout, scale);
  paintEdgeMarkers(cr, scene, layout);
  paintRoute(cr, scene, layout);
  paintLabels(cr, scene, layout, texts);
  paintAxes(cr, scene, layout);
  paintTitleBand(cr, scene, layout, texts);
  paintLegend(cr, scene, layout, scale);
}

}  // namespace quorvane
