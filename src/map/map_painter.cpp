// The layers in painting order.
#include "map/map_painter.hpp"

#include "map/axes.hpp"
#include "map/cell_layer.hpp"
#include "map/drawing.hpp"
#include "map/edge_markers.hpp"
#include "map/flow_arrows.hpp"
#include "map/legend.hpp"
#include "map/palette.hpp"
#include "map/route_layer.hpp"

namespace quorvane {

// Paints the picture back to front, each layer over those before it, so the order of the calls
// matters; cells, arrows and legend share one colour scale built from the scene's largest cost,
// which keeps their colours in agreement.
void paintMap(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  const LogCostScale scale(scene.maxCost());
  setColour(cr, palette::kBackground);
  cairo_paint(cr);
  paintCells(cr, scene, layout, scale);
  paintFlowArrows(cr, scene, layout, scale);
  paintEdgeMarkers(cr, scene, layout);
  paintRoute(cr, scene, layout);
  paintAxes(cr, scene, layout);
  paintLegend(cr, scene, layout, scale);
}

}  // namespace quorvane
