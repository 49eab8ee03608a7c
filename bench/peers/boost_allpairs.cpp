// boost_allpairs: all-pairs least step cost over a points file, computed with
// the Boost Graph Library.  Serves as an independent reference and as a
// performance peer for the benchmarks.
//
//   boost_allpairs POINTS OUT.csv
//
// Build:  g++ -O2 -std=c++17 -o boost_allpairs boost_allpairs.cpp
//
// Reads `x,y,t` rows (header skipped), builds a directed CSR graph over the
// open cells with one edge per allowed step, runs Dijkstra once per start in
// open-point order and writes `x1,y1,x2,y2,cost,distance` for every ordered
// pair.  Prints `search_seconds=<s>` to stderr: the time spent inside the
// Dijkstra calls only (parsing, graph building and output are excluded).

#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "boost_grid.hpp"

using namespace boost_peer;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s POINTS OUT.csv\n", argv[0]);
    return 2;
  }
  Points pts;
  if (!read_points(argv[1], pts)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const Graph g = build_graph(pts);
  const std::size_t n = pts.open.size();

  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  std::fputs("x1,y1,x2,y2,cost,distance\n", out);

  const auto weight = boost::get(&EdgeProps::weight, g);
  const auto vindex = boost::get(boost::vertex_index, g);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> dist(n);
  std::chrono::duration<double> search{0};

  for (std::size_t s = 0; s < n; ++s) {
    const auto t0 = std::chrono::steady_clock::now();
    boost::dijkstra_shortest_paths_no_color_map(
        g, static_cast<Vertex>(s),
        boost::weight_map(weight)
            .distance_map(boost::make_iterator_property_map(dist.begin(), vindex))
            .distance_inf(kInf));
    search += std::chrono::steady_clock::now() - t0;

    const Point a = pts.open[s];
    for (std::size_t j = 0; j < n; ++j) {
      const Point b = pts.open[j];
      const double cost = dist[j] == kInf ? -1.0 : dist[j];
      const double dx = static_cast<double>(b.x - a.x);
      const double dy = static_cast<double>(b.y - a.y);
      std::fprintf(out, "%lld,%lld,%lld,%lld,%.6g,%.6g\n", static_cast<long long>(a.x), static_cast<long long>(a.y),
                   static_cast<long long>(b.x), static_cast<long long>(b.y), cost, std::sqrt(dx * dx + dy * dy));
    }
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "error writing %s\n", argv[2]);
    return 1;
  }
  std::fprintf(stderr, "search_seconds=%.6f\n", search.count());
  return 0;
}
