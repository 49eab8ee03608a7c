// MapScene: everything a map shows, worked out from the points file before
// any drawing: the cells, the costs from the source and the route to the
// target, or the costs to the nearest of some targets and each start's
// escape route.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/geo_reference.hpp"
#include "grid/point.hpp"
#include "grid/points_file.hpp"
#include "map/layout.hpp"
#include "map/map_request.hpp"
#include "run/read_cells.hpp"
#include "run/route_job.hpp"
#include "run/step_prices.hpp"

namespace quorvane {

// How a cell of the rectangle is painted.
enum class CellKind {
  kBlocked,      // rock, or listed with the blocking value
  kOpen,         // open, and no source was given
  kReached,      // open, with a finite least cost from the source (to a target)
  kUnreachable,  // open, but no path leads to it from the source (from it to a target)
};

// What an escape picture shows: every cell's cost to the cheapest of
// `targets`, and the route from each of `starts` to its target. Each an open
// cell inside the rectangle; `where` names the file and line of a listed one.
struct EscapeQuestion {
  std::vector<ListedCell> targets;
  std::vector<ListedCell> starts;
};

// A marked point's name, drawn beside its mark.
struct PointLabel {
  Point cell;
  std::string name;
};

class MapScene {
 public:
  // `name` is the points file's path as the user gave it: errors name it, and
  // the picture's title shows its last part. `from` and `to` must be open points of the
  // file (to only with from); throws InputError naming `name` otherwise. Costs
  // and the route are at `prices`. `mapPlacement` is where a georeferenced
  // raster lies on the map, whose axes then count map units; without it they
  // count cells.
  MapScene(const PointsFile& points, std::string name, std::optional<Point> from, std::optional<Point> to,
           const StepPrices& prices, std::optional<GeoReference> mapPlacement = std::nullopt);

  // The escape picture of `escape`, which needs a target; throws InputError
  // naming `name` (and the file and line of a listed end) for an end that is
  // not an open cell inside the rectangle. Starts from which no target can
  // be reached keep an empty route.
  MapScene(const PointsFile& points, std::string name, const EscapeQuestion& escape, const StepPrices& prices,
           std::optional<GeoReference> mapPlacement = std::nullopt);

  const std::string& name() const { return name_; }
  const DenseGrid& grid() const { return grid_; }
  // How the grid's flows were written, which the legend's compass speaks in.
  AngleConvention angles() const { return angles_; }
  // Open points listed outside the rectangle, in file order.
  const std::vector<Point>& outsidePoints() const { return outsidePoints_; }
  const std::optional<Point>& from() const { return from_; }
  const std::optional<Point>& to() const { return to_; }
  const std::optional<GeoReference>& mapPlacement() const { return mapPlacement_; }

  bool hasCosts() const { return !costs_.empty(); }
  // Multiplies every cost, the route's too, by `unit` (> 0): costs priced
  // in cells into the run's own unit, such as seconds.
  void scaleCosts(double unit);
  CellKind kindOf(std::size_t cell) const;
  // Least cost from the source, for a kReached cell.
  double costOf(std::size_t cell) const { return costs_[cell]; }
  // The dearest kReached cell; 0 when only the source is reached.
  double maxCost() const { return maxCost_; }

  // With a target: the route from the source, as routeOnGrid finds it (an empty path and cost -1
  // when the target cannot be reached).
  const std::optional<SearchResult>& route() const { return route_; }

  // For an escape picture: the targets in their order, the starts, and the
  // route of each start (parallel to the starts), walked over the costs.
  bool isEscape() const { return !escapeTargets_.empty(); }
  const std::vector<Point>& escapeTargets() const { return escapeTargets_; }
  const std::vector<Point>& escapeStarts() const { return escapeStarts_; }
  const std::vector<EscapeRoute>& escapeRoutes() const { return escapeRoutes_; }

  // How the picture looks (MapLook), and the names drawn beside the marks.
  void setLook(MapLook look, std::vector<PointLabel> labels = {});
  const MapLook& look() const { return look_; }
  const std::vector<PointLabel>& labels() const { return labels_; }
  // A kReached cell dearer than look().highlightAbove.
  bool isHighlighted(std::size_t cell) const {
    return look_.highlightAbove && kindOf(cell) == CellKind::kReached && costs_[cell] > *look_.highlightAbove;
  }
  // Whether the legend shows the highlighted cells, and a scale bar and a
  // north arrow (for a grid with a map placement of its own).
  bool showsHighlight() const { return look_.highlightAbove.has_value() && hasCosts(); }
  bool showsScaleBar() const { return mapPlacement_.has_value(); }

  // The layout input for this scene.
  MapShape shape() const;

 private:
  std::string name_;
  DenseGrid grid_;
  AngleConvention angles_ = AngleConvention::kPlain;
  std::vector<Point> outsidePoints_;
  std::optional<Point> from_;
  std::optional<Point> to_;
  std::vector<double> costs_;
  double maxCost_ = 0.0;
  std::optional<SearchResult> route_;
  std::optional<GeoReference> mapPlacement_;
  std::vector<Point> escapeTargets_;
  std::vector<Point> escapeStarts_;
  std::vector<EscapeRoute> escapeRoutes_;
  MapLook look_;
  std::vector<PointLabel> labels_;

  void findOutsidePoints();
  void takeCosts(std::vector<double> costs);
};

}  // namespace quorvane
