// The route command.
#include "main/route.hpp"

#include <algorithm>

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "grid/input_error.hpp"
#include "grid/points_file.hpp"
#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
namespace {

std::string pointText(Point p) {
  std::string text = "(";
  text += std::to_string(p.x);
  text += ',';
  text += std::to_string(p.y);
  text += ')';
  return text;
}

void requireOpen(const DenseGrid& grid, Point p, const std::string& path) {
  const std::vector<Point>& open = grid.openPoints();
  if (std::find(open.begin(), open.end(), p) != open.end()) return;
  const bool listedInside = grid.inside(p) && grid.values()[grid.indexOf(p)] == kBlockedCell;
  throw InputError(pointText(p) + (listedInside ? " is a blocked cell of \"" : " is not a point of \"") + path +
                   "\"");
}

}  // namespace

void printRoute(const std::string& pointsPath, Point from, Point to, Precision precision, std::ostream& out) {
  const PointsFile points = readPointsFile(pointsPath);
  const DenseGrid dense(points);
  requireOpen(dense, from, pointsPath);
  requireOpen(dense, to, pointsPath);
  const Grid grid = buildGrid(points);
  const SearchResult route = aStar(from, to, points.maxX, points.maxY, grid, costFunction);
  if (route.path.empty()) {
    out << "No route: " << pointText(to) << " cannot be reached from " << pointText(from) << ".\n";
    return;
  }
  char cost[32];
  out << "Least cost from " << pointText(from) << " to " << pointText(to) << ": ";
  out.write(cost, formatDouble(cost, route.cost, precision) - cost);
  out << "\nRoute of " << route.path.size() << (route.path.size() == 1 ? " point:\n" : " points:\n");
  for (const Point p : route.path) out << p.x << ',' << p.y << '\n';
}

}  // namespace quorvane
