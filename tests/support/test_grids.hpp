// Small grids for the whole-run tests: drift networks in miniature and
// random grids, and lists of every n-th of their open points.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/points_file.hpp"
#include "support/random_points.hpp"

namespace quorvane::testing {

// A mine in miniature: solid rock with drifts one to three cells wide, the
// flow running along each, the later drift setting the flow where two cross,
// and one stretch whose flow runs against its drift.
inline std::string driftNetworkText(std::uint32_t seed, int columns = 36, int rows = 28) {
  std::mt19937 random(seed);
  std::vector<int> angle(static_cast<std::size_t>(columns * rows), 1);  // 1: rock
  const auto carve = [&](int x, int y, int dx, int dy, int length, int width, int flow) {
    for (int k = 0; k <= length; ++k) {
      for (int w = 0; w < width; ++w) {
        const int cx = x + k * dx + (dy == 0 ? 0 : w);
        const int cy = y + k * dy + (dy == 0 ? w : 0);
        if (cx >= 0 && cx < columns && cy >= 0 && cy < rows) angle[static_cast<std::size_t>(cy * columns + cx)] = flow;
      }
    }
  };
  std::uniform_int_distribution<int> wide(1, 3);
  for (int y = 3; y < rows; y += 10) carve(0, y, 1, 0, columns - 1, wide(random), 0);
  for (int x = 5; x < columns; x += 12) carve(x, 0, 0, 1, rows - 1, wide(random), 90);
  carve(2, 2, 1, 1, 22, 1, 45);
  std::uniform_int_distribution<int> along(2, columns - 12);
  carve(along(random), 13, 1, 0, 8, 1, 180);  // against the main drift's flow
  std::string text = "x,y,t\n";
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int flow = angle[static_cast<std::size_t>(y * columns + x)];
      if (flow != 1) text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(flow) + "\n";
    }
  }
  return text;
}

// Every `step`-th open point of a points text, from `offset`, as an x,y list.
inline std::string everyNthPoint(const std::string& points, std::size_t offset, std::size_t step) {
  std::string list = "x,y\n";
  std::istringstream lines(points);
  std::string line;
  std::getline(lines, line);
  for (std::size_t k = 0; std::getline(lines, line); ++k) {
    const std::size_t comma = line.rfind(',');
    if (line.substr(comma + 1) == "1" || k % step != offset) continue;
    list += line.substr(0, comma) + "\n";
  }
  return list;
}

struct Grids {
  std::vector<std::string> names;
  std::vector<std::string> texts;
};

inline Grids testGrids() {
  Grids grids;
  for (const std::uint32_t seed : {7u, 8u}) {
    grids.names.push_back("drift network " + std::to_string(seed));
    grids.texts.push_back(driftNetworkText(seed));
  }
  for (const std::uint32_t seed : {21u, 22u, 23u}) {
    RandomPointsOptions options = variedOptions(seed);
    options.width = 13 + static_cast<int>(seed % 3);
    options.height = 9 + static_cast<int>(seed % 4);
    grids.names.push_back("random grid " + std::to_string(seed));
    grids.texts.push_back(randomPointsText(seed, options));
  }
  return grids;
}

// A random grid (variedOptions) read one of three ways: 0 as written, 1 with
// a random friction from 1 to 3 on every cell (and no points outside the
// rectangle, which a friction leaves out), 2 with corners not to be cut.
inline PointsFile variedGrid(std::uint32_t seed, int way) {
  RandomPointsOptions options = variedOptions(seed);
  if (way == 1) options.outsidePoints = false;
  PointsFile points = parsePointsText(randomPointsText(seed, options), "g.csv");
  if (way == 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> friction(1.0, 3.0);
    points.friction.resize((static_cast<std::size_t>(points.maxX) + 1) * (static_cast<std::size_t>(points.maxY) + 1));
    for (double& f : points.friction) f = friction(random);
  }
  if (way == 2) points.cornerCutting = false;
  return points;
}

}  // namespace quorvane::testing
