// boost_grid.hpp: the step graph of a points file for the Boost Graph
// peers (boost_allpairs.cpp, boost_allpairs_threads.cpp): the same open cells,
// moves and prices as quorvane's default reading.
#pragma once

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace boost_peer {

// A flow angle of exactly this value marks a listed cell as blocked.
constexpr long kBlocked = 1;

// Step costs by (flow class, axis/diagonal).  The literals are the shortest
// round-trip decimal forms of the intended doubles.
constexpr double kAlongAxis = 1.0;
constexpr double kAlongDiag = 1.4142135623730951;
constexpr double kAcrossAxis = 2.8284271247461903;
constexpr double kAcrossDiag = 4.000000000000001;
constexpr double kAgainstAxis = 1599.9999999999998;
constexpr double kAgainstDiag = 2262.7416997969517;

struct Point {
  std::int64_t x, y;
};

// Direction angle (degrees) of a unit step (dx, dy), dx/dy in {-1, 0, 1}.
long step_angle(int dx, int dy) {
  if (dx == 0) return dy > 0 ? 90 : -90;
  if (dy == 0) return dx > 0 ? 0 : 180;
  if (dx > 0) return dy > 0 ? 45 : -45;
  return dy > 0 ? 135 : -135;
}

// Cost of leaving a cell with flow angle t by the step (dx, dy).  The angle
// difference is taken literally (no wrap-around); a difference of 315 still
// counts as along, and one of 270 as across.
double step_cost(long t, int dx, int dy) {
  const bool diagonal = dx != 0 && dy != 0;
  const long d = std::labs(t - step_angle(dx, dy));
  if (d <= 45 || d == 315) return diagonal ? kAlongDiag : kAlongAxis;
  if (d == 270 || d <= 90) return diagonal ? kAcrossDiag : kAcrossAxis;
  return diagonal ? kAgainstDiag : kAgainstAxis;
}

std::uint64_t cell_key(std::int64_t x, std::int64_t y) {
  return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint32_t>(y);
}

// Parses one integer field starting at p; advances p past it.  Surrounding
// blanks are tolerated.  Returns false if no digits are found.
bool parse_field(const char*& p, long long& out) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  out = std::strtoll(p, &end, 10);
  if (end == p) return false;
  p = end;
  while (*p == ' ' || *p == '\t') ++p;
  return true;
}

struct Points {
  std::vector<Point> open;  // open cells, by first appearance of the position
  std::vector<long> flow;   // flow angle of each open cell
};

// Reads the points file.  The last row for a position decides its value; the
// position keeps the place of its first appearance.  Rows that do not parse
// as three integers are skipped.
bool read_points(const char* path, Points& pts) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;

  struct Listed {
    Point p;
    long t;
  };
  std::vector<Listed> listed;
  std::unordered_map<std::uint64_t, std::size_t> index;

  char* line = nullptr;
  std::size_t cap = 0;
  bool header = true;
  while (getline(&line, &cap, f) != -1) {
    if (header) {
      header = false;
      continue;
    }
    const char* p = line;
    long long x, y, t;
    if (!parse_field(p, x) || *p++ != ',') continue;
    if (!parse_field(p, y) || *p++ != ',') continue;
    if (!parse_field(p, t)) continue;
    const auto [it, fresh] = index.emplace(cell_key(x, y), listed.size());
    if (fresh)
      listed.push_back({{x, y}, static_cast<long>(t)});
    else
      listed[it->second].t = static_cast<long>(t);
  }
  std::free(line);
  std::fclose(f);

  for (const Listed& c : listed) {
    if (c.t == kBlocked) continue;
    pts.open.push_back(c.p);
    pts.flow.push_back(c.t);
  }
  return true;
}

struct EdgeProps {
  double weight;
};

using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeProps>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Builds the step graph.  Vertices are open-point indices.  Moves stay inside
// the rectangle 0..maxX x 0..maxY; every open cell lies within it except
// ones with a negative coordinate, which therefore get no edges.
Graph build_graph(const Points& pts) {
  const std::size_t n = pts.open.size();
  std::unordered_map<std::uint64_t, std::size_t> at;
  at.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) at.emplace(cell_key(pts.open[i].x, pts.open[i].y), i);

  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<EdgeProps> weights;
  edges.reserve(n * 8);
  weights.reserve(n * 8);
  for (std::size_t u = 0; u < n; ++u) {
    const Point p = pts.open[u];
    if (p.x < 0 || p.y < 0) continue;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const std::int64_t nx = p.x + dx, ny = p.y + dy;
        if (nx < 0 || ny < 0) continue;
        const auto it = at.find(cell_key(nx, ny));
        if (it == at.end()) continue;
        edges.emplace_back(u, it->second);
        weights.push_back({step_cost(pts.flow[u], dx, dy)});
      }
    }
  }
  // Edges were emitted grouped by source in increasing order.
  return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(), n);
}

}  // namespace boost_peer
