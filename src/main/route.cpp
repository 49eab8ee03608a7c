// The route command.
#include "main/route.hpp"

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "grid/input_error.hpp"
#include "grid/points_file.hpp"
#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
void printRoute(const std::string& pointsPath, Point from, Point to, Precision precision, std::ostream& out) {
  const PointsFile points = readPointsFile(pointsPath);
  const DenseGrid dense(points);
  dense.requireOpen(from, pointsPath);
  dense.requireOpen(to, pointsPath);
  const SearchResult route = aStar(from, to, points.maxX, points.maxY, buildPointMap<PointMixHash>(points), costFunction);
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
