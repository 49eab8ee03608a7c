// boost_allpairs_threads: least step costs from many sources over a points
// file, with the Boost Graph Library's Dijkstra once per source, the sources
// shared out over N threads. The multi-threaded peer of boost_allpairs.cpp:
// the same graph and prices.
//
//   boost_allpairs_threads POINTS THREADS OUT.npy [SOURCES.csv|-] [float32]
//
// Build:  g++ -O2 -std=c++17 -pthread -o boost_allpairs_threads boost_allpairs_threads.cpp
//
// SOURCES.csv lists x,y cells (a header line first); without it (or with -)
// every open point is a source. Writes a NumPy matrix, one row per source
// and one column per open point in open-point order, +inf where unreachable
// (the layout of `quorvane POINTS --sources SOURCES.csv -o OUT.npy`), in
// float64 or, with `float32`, float32. Prints `search_seconds=<s>` to
// stderr: the wall time from the threads' start to their end, the searches
// and the copying of each row into the matrix; reading, graph building and
// writing the file are excluded.

#include <atomic>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "boost_grid.hpp"

using namespace boost_peer;

namespace {

// The open-point indices of the cells SOURCES lists, in its order.
bool read_sources(const char* path, const Points& pts, std::vector<std::size_t>& sources) {
  std::unordered_map<std::uint64_t, std::size_t> at;
  for (std::size_t i = 0; i < pts.open.size(); ++i) at.emplace(cell_key(pts.open[i].x, pts.open[i].y), i);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char* line = nullptr;
  std::size_t cap = 0;
  bool header = true;
  while (getline(&line, &cap, f) != -1) {
    if (header) {
      header = false;
      continue;
    }
    const char* p = line;
    long long x, y;
    if (!parse_field(p, x) || *p++ != ',' || !parse_field(p, y)) continue;
    const auto it = at.find(cell_key(x, y));
    if (it == at.end()) {
      std::fprintf(stderr, "source %lld,%lld is not an open point\n", x, y);
      return false;
    }
    sources.push_back(it->second);
  }
  std::free(line);
  std::fclose(f);
  return true;
}

bool write_npy(const char* path, const void* data, std::size_t rows, std::size_t cols, bool single) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::string dict = "{'descr': '" + std::string(single ? "<f4" : "<f8") + "', 'fortran_order': False, 'shape': (" +
                     std::to_string(rows) + ", " + std::to_string(cols) + "), }";
  const std::size_t unpadded = 10 + dict.size() + 1;
  dict.append((64 - unpadded % 64) % 64, ' ');
  dict.push_back('\n');
  const auto length = static_cast<std::uint16_t>(dict.size());
  const unsigned char magic[8] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0};
  std::fwrite(magic, 1, 8, out);
  const unsigned char len[2] = {static_cast<unsigned char>(length & 0xff), static_cast<unsigned char>(length >> 8)};
  std::fwrite(len, 1, 2, out);
  std::fwrite(dict.data(), 1, dict.size(), out);
  std::fwrite(data, single ? 4 : 8, rows * cols, out);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: %s POINTS THREADS OUT.npy [SOURCES.csv|-] [float32]\n", argv[0]);
    return 2;
  }
  Points pts;
  if (!read_points(argv[1], pts)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const unsigned threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[2], nullptr, 10)));
  const bool single = argc == 6 && std::string(argv[5]) == "float32";
  const Graph g = build_graph(pts);
  const std::size_t n = pts.open.size();
  std::vector<std::size_t> sources;
  if (argc >= 5 && std::string(argv[4]) != "-") {
    if (!read_sources(argv[4], pts, sources)) {
      std::fprintf(stderr, "cannot read the sources of %s\n", argv[4]);
      return 1;
    }
  } else {
    for (std::size_t s = 0; s < n; ++s) sources.push_back(s);
  }
  const std::size_t rows = sources.size();
  std::vector<double> wide(single ? 0 : rows * n);
  std::vector<float> narrow(single ? rows * n : 0);

  const auto weight = boost::get(&EdgeProps::weight, g);
  const auto vindex = boost::get(boost::vertex_index, g);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::vector<double> dist(n);
    for (std::size_t r = next.fetch_add(1); r < rows; r = next.fetch_add(1)) {
      boost::dijkstra_shortest_paths_no_color_map(
          g, static_cast<Vertex>(sources[r]),
          boost::weight_map(weight)
              .distance_map(boost::make_iterator_property_map(dist.begin(), vindex))
              .distance_inf(kInf));
      if (single) {
        for (std::size_t j = 0; j < n; ++j) narrow[r * n + j] = static_cast<float>(dist[j]);
      } else {
        std::copy(dist.begin(), dist.end(), wide.begin() + static_cast<std::ptrdiff_t>(r * n));
      }
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  }
  const std::chrono::duration<double> search = std::chrono::steady_clock::now() - t0;
  const void* data = single ? static_cast<const void*>(narrow.data()) : static_cast<const void*>(wide.data());
  if (!write_npy(argv[3], data, rows, n, single)) {
    std::fprintf(stderr, "error writing %s\n", argv[3]);
    return 1;
  }
  std::fprintf(stderr, "search_seconds=%.6f\n", search.count());
  return 0;
}
