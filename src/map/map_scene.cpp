// Working out the scene: the open-point checks, one cost surface for the
// costs, and the route walked back over them, or the escape routes walked
// down them.
#include "map/map_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "grid/cell.hpp"
#include "run/read_cells.hpp"
#include "run/route_job.hpp"
#include "run/surface_job.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// The legend's rows some pictures add (legend.cpp draws them).
constexpr double kHighlightRowHeight = 22.0;
// shape() adds these to the legend's height, so they have to grow with the rows they stand for.
constexpr double kScaleBarRowsHeight = 106.0;

}  // namespace

MapScene::MapScene(const PointsFile& points, std::string name, std::optional<Point> from, std::optional<Point> to,
                   const StepPrices& prices, std::optional<GeoReference> mapPlacement)
    : name_(std::move(name)),
      grid_(points),
      angles_(points.angles),
      from_(from),
      to_(to),
      mapPlacement_(std::move(mapPlacement)) {
  findOutsidePoints();
  if (to_ && !from_) throw InputError("a target needs a source");
  // With no source costs_ stays empty, which kindOf() reads as plain open cells and hasCosts() as
  // no costs.
  if (!from_) return;

  // requireOpen() gives the source's index among the open points, which also picks its angle; the
  // route walk needs that flow.
  const std::int32_t sourceFlow = grid_.openAngles()[grid_.requireOpen(*from_, name_)];
  if (to_) grid_.requireOpen(*to_, name_);

  // Only the costs: no backlinks, so no settled order either. The source may
  // lie outside the rectangle.
  SurfaceParts parts;
  parts.backlink = false;
  parts.allocation = false;
  parts.threads = 0;
  // The infinite limit cuts no path short, so a cell left without a finite cost is one that no
  // path reaches.
  CostSurface surface = surfaceOnGrid(grid_, {&*from_, 1}, prices, std::numeric_limits<double>::infinity(), parts);
  // The sweep that coloured the cells has settled the target too.
  if (to_) route_ = routeOverSurface(grid_, surface.cost, prices, *from_, sourceFlow, *to_);
  // This moves the costs out of the surface, so it has to come after the route is walked over
  // them.
  takeCosts(std::move(surface.cost));
}

MapScene::MapScene(const PointsFile& points, std::string name, const EscapeQuestion& escape, const StepPrices& prices,
                   std::optional<GeoReference> mapPlacement)
    : name_(std::move(name)), grid_(points), angles_(points.angles), mapPlacement_(std::move(mapPlacement)) {
  findOutsidePoints();
  if (escape.targets.empty()) throw InputError("an escape picture needs a target");
  // Checks each end and keeps only its cell, in list order, so that the routes stay parallel to
  // the starts.
  const auto cellsOf = [&](const std::vector<ListedCell>& ends) {
    std::vector<Point> cells;
    cells.reserve(ends.size());
    for (const ListedCell& end : ends) {
      requireOpenCell(end, grid_.values(), grid_.width(), name_);
      cells.push_back(end.cell);
    }
    return cells;
  };
  escapeTargets_ = cellsOf(escape.targets);
  escapeStarts_ = cellsOf(escape.starts);
  std::vector<double> costs;
  escapeRoutes_ = escapeRoutesOnGrid(grid_, escapeStarts_, escapeTargets_, prices, &costs);
  takeCosts(std::move(costs));
}

void MapScene::findOutsidePoints() {
  for (const Point p : grid_.openPoints()) {
    if (!grid_.inside(p)) outsidePoints_.push_back(p);
  }
}

// Unreached cells hold a non-finite cost and are skipped, or one of them would become the maximum:
// 0, 3.5 and infinity give 3.5.
void MapScene::takeCosts(std::vector<double> costs) {
  costs_ = std::move(costs);
  for (const double cost : costs_) {
    if (std::isfinite(cost)) maxCost_ = std::max(maxCost_, cost);
  }
}

// An infinite cost stays infinite under a positive unit, so no cell changes kind. Calls compound,
// and isHighlighted() compares its threshold with the scaled costs.
void MapScene::scaleCosts(double unit) {
  for (double& cost : costs_) cost *= unit;
  maxCost_ *= unit;
  // An unreachable target's cost of -1 is a marker, not an amount: a unit of 60 would turn it into
  // -60.
  if (route_ && route_->cost > 0) route_->cost *= unit;
}

CellKind MapScene::kindOf(std::size_t cell) const {
  if (grid_.values()[cell] == kBlockedCell) return CellKind::kBlocked;
  if (costs_.empty()) return CellKind::kOpen;
  return std::isfinite(costs_[cell]) ? CellKind::kReached : CellKind::kUnreachable;
}

// Replaces the labels too, so leaving them out clears earlier ones. Call it before shape(), which
// reads the look.
void MapScene::setLook(MapLook look, std::vector<PointLabel> labels) {
  look_ = std::move(look);
  labels_ = std::move(labels);
}

MapShape MapScene::shape() const {
  MapShape shape{grid_.width(), grid_.height(), false, false, mapPlacement_.has_value()};
  shape.titleBand = look_.title.empty() ? 0.0 : MapLayout::kTitleBandHeight;
  // With both a highlight and a scale bar this is 22 + 106 = 128.
  shape.legendExtra = (showsHighlight() ? kHighlightRowHeight : 0.0) + (showsScaleBar() ? kScaleBarRowsHeight : 0.0);
  shape.size = look_.size;
  // A point at (-1, 3) sets only outsideLeft, and one at (-1, -1) sets both flags.
  for (const Point p : outsidePoints_) {
    shape.outsideLeft = shape.outsideLeft || p.x < 0;
    shape.outsideBelow = shape.outsideBelow || p.y < 0;
  }
  return shape;
}

}  // namespace quorvane
