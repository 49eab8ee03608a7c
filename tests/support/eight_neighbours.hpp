// A small grid written out cell by cell, and its least costs by a plain
// Dijkstra over the explicit graph of eight-neighbour moves: the check the
// barrier tests hold every reading of barriers to.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/point.hpp"
#include "search/step_price.hpp"

namespace quorvane::testing {

// The class of the move (dx, dy) from a cell of plain flow angle `flow`,
// written out from the rule rather than taken from the code under test.
inline StepClass plainStepClass(double flow, int dx, int dy) {
  const double step = dx == 0 ? (dy > 0 ? 90 : -90) : dy == 0 ? (dx > 0 ? 0 : 180) : (dx > 0 ? 45 : 135) * dy;
  const double d = std::fabs(flow - step);
  return (d <= 45 || d == 315) ? StepClass::kAlong : (d == 270 || d <= 90) ? StepClass::kAcross : StepClass::kAgainst;
}

struct EightNeighbourGrid {
  int width = 0;
  int height = 0;
  // Plain flows, multiples of 45 in -135..180; `open` false for rock.
  std::vector<int> flow;
  std::vector<bool> open;
  // Each cell's friction (1 without one).
  std::vector<double> friction;
  StepPrices prices;

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * width + x); }
  bool isOpen(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && open[at(x, y)]; }

  // A random grid, about one cell in `rockOneIn` rock.
  static EightNeighbourGrid random(int width, int height, std::mt19937& random, int rockOneIn = 7) {
    EightNeighbourGrid grid{width,
                            height,
                            {},
                            {},
                            std::vector<double>(static_cast<std::size_t>(width * height), 1.0),
                            StepPrices::fromAxis(1, 2, 3)};
    for (int i = 0; i < width * height; ++i) {
      grid.flow.push_back(45 * static_cast<int>(random() % 8) - 135);
      grid.open.push_back(random() % static_cast<unsigned>(rockOneIn) != 0);
    }
    return grid;
  }

  // The grid as a points file: a row for each open cell.
  std::string pointsText() const {
    std::string text = "x,y,t\n";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (isOpen(x, y))
          text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(flow[at(x, y)]) + "\n";
      }
    }
    return text;
  }

  // The price of the move from (x, y) by (dx, dy), by the plain rule.
  double price(int x, int y, int dx, int dy) const {
    return prices.of(plainStepClass(flow[at(x, y)], dx, dy), dx != 0 && dy != 0) *
           ((friction[at(x, y)] + friction[at(x + dx, y + dy)]) / 2);
  }

  // Least costs from `source` to every cell (+infinity where unreached).
  std::vector<double> leastCosts(Point source) const {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> cost(flow.size(), kInf);
    using Label = std::pair<double, std::size_t>;
    std::priority_queue<Label, std::vector<Label>, std::greater<>> queue;
    cost[at(source.x, source.y)] = 0;
    queue.emplace(0.0, at(source.x, source.y));
    while (!queue.empty()) {
      const auto [c, index] = queue.top();
      queue.pop();
      if (c > cost[index]) continue;
      const int x = static_cast<int>(index) % width;
      const int y = static_cast<int>(index) / width;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          if ((dx == 0 && dy == 0) || !isOpen(x + dx, y + dy)) continue;
          const double through = c + price(x, y, dx, dy);
          if (through < cost[at(x + dx, y + dy)]) {
            cost[at(x + dx, y + dy)] = through;
            queue.emplace(through, at(x + dx, y + dy));
          }
        }
      }
    }
    return cost;
  }
};

}  // namespace quorvane::testing
