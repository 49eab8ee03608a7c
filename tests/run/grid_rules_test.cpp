// Angle conventions, a friction and the corner rule, read from files as a run
// reads them, against an independent relaxation over all eight moves; and
// every engine that answers (the all-pairs sweep, the batch engine, the
// reference A*, findRoute, the cost surface) agreeing with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/cell.hpp"
#include "grid/dense_grid.hpp"
#include "results/number_format.hpp"
#include "run/grid_input.hpp"
#include "search/batch_costs.hpp"
#include "search/bucket_queue.hpp"
#include "search/cost_engine.hpp"
#include "search/cost_surface.hpp"
#include "search/escape_routes.hpp"
#include "search/route_search.hpp"
#include "support/temp_dir.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A small grid as its files say it, before any reading: each cell's written
// flow (NaN: no row) and friction (NaN: rock; unused without friction).
struct Written {
  int width = 0;
  int height = 0;
  AngleConvention angles = AngleConvention::kPlain;
  std::vector<double> flow;
  std::vector<double> friction;
  bool withFriction = false;
  bool cornerCutting = true;
  StepPrices prices;

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * width + x); }

  // Whether a cell is open, by each convention's own words.
  bool open(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const double v = flow[at(x, y)];
    if (std::isnan(v)) return false;
    if (angles == AngleConvention::kPlain && v == 1) return false;
    if (angles == AngleConvention::kD8) {
      bool code = false;
      for (int c = 1; c <= 128; c *= 2) code = code || v == c;
      if (!code) return false;
    }
    if (angles == AngleConvention::kGrass || angles == AngleConvention::kTaudem) {
      // 1..8, and for GRASS -8..-1 too; 0 never reaches here (refused).
      bool code = false;
      for (int k = 1; k <= 8; ++k) code = code || v == k || (angles == AngleConvention::kGrass && v == -k);
      if (!code) return false;
    }
    return !withFriction || (friction[at(x, y)] > 0);  // false for NaN
  }

  StepClass stepClass(int x, int y, int dx, int dy) const {
    const double v = flow[at(x, y)];
    const double step = dx == 0 ? (dy > 0 ? 90 : -90) : dy == 0 ? (dx > 0 ? 0 : 180) : (dx > 0 ? 45 : 135) * dy;
    if (angles == AngleConvention::kPlain) {
      const double d = std::fabs(v - step);
      if (d <= 45 || d == 315) return StepClass::kAlong;
      if (d == 270 || d <= 90) return StepClass::kAcross;
      return StepClass::kAgainst;
    }
    double math = v;
    if (angles == AngleConvention::kAzimuth) math = 90 - v;
    if (angles == AngleConvention::kD8) math = -45 * std::log2(v);  // 1 east, 2 south-east, ...
    // GRASS: 1 north-east, 2 north .. 8 east, counter-clockwise; a flow leaving the region negated.
    if (angles == AngleConvention::kGrass) math = 45 * std::fabs(v);
    if (angles == AngleConvention::kTaudem) math = 45 * (v - 1);  // 1 east, 2 north-east .. 8 south-east
    double d = std::fabs(std::fmod(math - step, 360.0));
    if (d > 180) d = 360 - d;
    if (d <= 45) return StepClass::kAlong;
    if (d <= 90) return StepClass::kAcross;
    return StepClass::kAgainst;
  }

  double price(int x, int y, int dx, int dy) const {
    const bool diagonal = dx != 0 && dy != 0;
    if (diagonal && !cornerCutting && !(open(x + dx, y) && open(x, y + dy))) return kInf;
    const double p = prices.of(stepClass(x, y, dx, dy), diagonal);
    if (!withFriction) return p;
    return p * ((friction[at(x, y)] + friction[at(x + dx, y + dy)]) / 2);
  }

  // Least double sums from (sx, sy) to every cell, by relaxation over all
  // eight moves until nothing changes.
  std::vector<double> leastSums(int sx, int sy) const {
    std::vector<double> cost(flow.size(), kInf);
    cost[at(sx, sy)] = 0;
    for (bool changed = true; changed;) {
      changed = false;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (cost[at(x, y)] == kInf) continue;
          for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
              if ((dx == 0 && dy == 0) || !open(x + dx, y + dy)) continue;
              const double through = cost[at(x, y)] + price(x, y, dx, dy);
              if (through < cost[at(x + dx, y + dy)]) {
                cost[at(x + dx, y + dy)] = through;
                changed = true;
              }
            }
          }
        }
      }
    }
    return cost;
  }

  // Least costs from every cell to the cheapest of `targets`, by relaxation
  // over all eight moves until nothing changes: a cell is offered a move's
  // price plus the cost of the cell it lands on, so a path is summed from
  // the target's end.
  std::vector<double> leastSumsTo(const std::vector<Point>& targets) const {
    std::vector<double> cost(flow.size(), kInf);
    for (const Point t : targets) cost[at(t.x, t.y)] = 0;
    for (bool changed = true; changed;) {
      changed = false;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (!open(x, y)) continue;
          for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
              if ((dx == 0 && dy == 0) || !open(x + dx, y + dy) || cost[at(x + dx, y + dy)] == kInf) continue;
              const double through = price(x, y, dx, dy) + cost[at(x + dx, y + dy)];
              if (through < cost[at(x, y)]) {
                cost[at(x, y)] = through;
                changed = true;
              }
            }
          }
        }
      }
    }
    return cost;
  }

  // The first listed target that some path from each cell reaches with every
  // step exact, the cell's cost being the step's price plus the next cell's
  // cost to the last bit; -1 where `cost` is infinite. Costs fall along such
  // steps, so cells are taken cheapest first.
  std::vector<std::int32_t> firstExactTarget(const std::vector<Point>& targets, const std::vector<double>& cost) const {
    std::vector<std::int32_t> first(flow.size(), -1);
    for (std::size_t k = targets.size(); k-- > 0;) first[at(targets[k].x, targets[k].y)] = static_cast<std::int32_t>(k);
    std::vector<std::size_t> order;
    for (std::size_t cell = 0; cell < cost.size(); ++cell) {
      if (cost[cell] != kInf && cost[cell] != 0) order.push_back(cell);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] < cost[b]; });
    for (const std::size_t cell : order) {
      const int x = static_cast<int>(cell) % width;
      const int y = static_cast<int>(cell) / width;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          if ((dx == 0 && dy == 0) || !open(x + dx, y + dy)) continue;
          const std::int32_t there = first[at(x + dx, y + dy)];
          if (price(x, y, dx, dy) + cost[at(x + dx, y + dy)] != cost[cell] || there < 0) continue;
          if (first[cell] < 0 || there < first[cell]) first[cell] = there;
        }
      }
    }
    return first;
  }
};

std::string numberText(double v) {
  if (std::isnan(v)) return "nan";
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

// A random grid in `angles`: flows with fractions, beyond a turn, on the
// sector boundaries, the value 1, and rock each convention's way.
Written randomWritten(std::uint32_t seed, AngleConvention angles, const StepPrices& prices, bool withFriction,
                      bool cornerCutting) {
  std::mt19937 random(seed);
  Written w;
  w.width = 3 + static_cast<int>(seed % 5);
  w.height = 2 + static_cast<int>(seed / 5 % 4);
  w.angles = angles;
  w.prices = prices;
  w.withFriction = withFriction;
  w.cornerCutting = cornerCutting;
  std::uniform_real_distribution<double> unit(0, 1);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int k = 0; k < w.width * w.height; ++k) {
    double v = 0;
    const double roll = unit(random);
    if (roll < 0.12) {
      v = std::nan("");  // no row (plain, d8) or NaN (math, azimuth)
    } else if (angles == AngleConvention::kPlain) {
      v = roll < 0.2 ? 1 : 45 * (pick(8) - 3);
    } else if (angles == AngleConvention::kD8) {
      v = roll < 0.2 ? 3 : std::pow(2, pick(8));
    } else if (angles == AngleConvention::kGrass) {
      // Rock: values that are no code.
      v = roll < 0.2 ? (roll < 0.16 ? 9 : 2.5) : (pick(8) + 1) * (pick(2) == 0 ? 1 : -1);
    } else if (angles == AngleConvention::kTaudem) {
      v = roll < 0.2 ? (roll < 0.16 ? 0 : 9) : pick(8) + 1;
    } else if (roll < 0.2) {
      v = 1;
    } else if (roll < 0.5) {
      v = 45 * (pick(17) - 8);
    } else {
      v = std::round((unit(random) * 1440 - 720) * 8) / 8;  // eighths of a degree: exact in text
    }
    w.flow.push_back(v);
    // Frictions that keep every step from 1 to the band ring's span.
    const double least = 1.0 / prices.leastPrice();
    const double dearest = QueueShape::kRingSpan / prices.dearestPrice();
    const double span = std::min(dearest / least, 8.0);
    const double f = unit(random) < 0.1 ? (unit(random) < 0.5 ? 0 : std::nan(""))
                                        : std::round(least * (1 + (span - 1) * unit(random)) * 1024) / 1024;
    const bool inRing = prices.leastPrice() * f >= 1 && prices.dearestPrice() * f <= QueueShape::kRingSpan;
    w.friction.push_back(f > 0 && !inRing ? least : f);
  }
  return w;
}

std::string pointsText(const Written& w) {
  std::string text = "x,y,t\n";
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) {
      const double v = w.flow[w.at(x, y)];
      const bool noRow = std::isnan(v) && (w.angles == AngleConvention::kPlain || w.angles == AngleConvention::kD8);
      if (!noRow) text += std::to_string(x) + "," + std::to_string(y) + "," + numberText(v) + "\n";
    }
  }
  return text;
}

std::string frictionText(const Written& w) {
  std::string text = "x,y,f\n";
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) {
      text += std::to_string(x) + "," + std::to_string(y) + "," + numberText(w.friction[w.at(x, y)]) + "\n";
    }
  }
  return text;
}

using testing::writeFile;

GridInput readWritten(const Written& w, const testing::TempDir& dir) {
  writeFile(dir.file("grid.csv"), pointsText(w));
  GridReading reading;
  reading.angles = w.angles;
  reading.cornerCutting = w.cornerCutting;
  reading.prices = w.prices;
  if (w.withFriction) {
    writeFile(dir.file("friction.csv"), frictionText(w));
    reading.frictionPath = dir.file("friction.csv");
  }
  return readGridInput(dir.file("grid.csv"), nullptr, reading);
}

// One engine's matrix over the grid's open points.
std::vector<double> matrixOf(const DenseGrid& grid, Engine engine, const StepPrices& prices, bool batched) {
  const CostModel model(grid, engine, CostQuestion::allPairs(grid), prices);
  const std::size_t n = grid.openPoints().size();
  std::vector<double> all(n * n);
  if (batched) {
    BatchCosts batch(model);
    std::vector<std::size_t> sources(n);
    std::vector<std::span<double>> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
      sources[i] = i;
      rows[i] = std::span<double>(all).subspan(i * n, n);
    }
    batch.compute(sources, rows, -1.0);
    return all;
  }
  const auto costs = makeBlockCosts(model);
  const std::atomic<bool> noStop{false};
  for (std::size_t i = 0; i < n; ++i) costs->compute(i, std::span<double>(all).subspan(i * n, n), noStop);
  return all;
}

struct Row {
  AngleConvention angles;
  StepPrices prices;
  const char* pricesName;
  bool withFriction;
  bool cornerCutting;
};

std::vector<Row> table() {
  const std::array<std::pair<StepPrices, const char*>, 3> prices = {
      std::pair{StepPrices(), "standard"}, std::pair{StepPrices::fromAxis(1, 1, 1), "1,1,1"},
      std::pair{StepPrices::fromAxis(2, 5, 40), "2,5,40"}};
  std::vector<Row> rows;
  for (const AngleConvention angles : {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth,
                                       AngleConvention::kD8, AngleConvention::kGrass, AngleConvention::kTaudem}) {
    for (const auto& [p, name] : prices) {
      for (const bool friction : {false, true}) {
        for (const bool corners : {true, false}) rows.push_back(Row{angles, p, name, friction, corners});
      }
    }
  }
  return rows;
}

TEST(GridRules, EveryEngineGivesTheLeastSumsUnderEveryRule) {
  const testing::TempDir dir;
  std::size_t reachedPairs = 0;
  for (const Row& row : table()) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const Written w = randomWritten(seed * 7919 + static_cast<std::uint32_t>(row.angles), row.angles, row.prices,
                                      row.withFriction, row.cornerCutting);
      const std::string label = std::string(angleConventionName(row.angles)) + " prices " + row.pricesName +
                                (row.withFriction ? " friction" : "") +
                                (row.cornerCutting ? "" : " no-corner-cutting") + " seed " + std::to_string(seed);
      const GridInput input = readWritten(w, dir);
      const DenseGrid grid(input.points);
      const auto& open = grid.openPoints();
      std::size_t openCells = 0;
      for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) openCells += w.open(x, y) ? 1 : 0;
      }
      ASSERT_EQ(open.size(), openCells) << label;
      const std::size_t n = open.size();
      const std::vector<double> fast = matrixOf(grid, Engine::kFast, row.prices, false);
      const std::vector<double> batch = matrixOf(grid, Engine::kFast, row.prices, true);
      const std::vector<double> reference = matrixOf(grid, Engine::kReference, row.prices, false);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(w.open(open[i].x, open[i].y)) << label;
        const std::vector<double> least = w.leastSums(open[i].x, open[i].y);
        const Point source[] = {open[i]};
        const CostSurface surface = computeCostSurface(grid, source, row.prices, kInf);
        for (std::size_t j = 0; j < n; ++j) {
          const double expected = least[w.at(open[j].x, open[j].y)];
          const double answer = expected == kInf ? -1.0 : expected;
          const std::string pair = label + " from " + pointText(open[i]) + " to " + pointText(open[j]);
          EXPECT_EQ(fast[i * n + j], answer) << pair;
          EXPECT_EQ(batch[i * n + j], answer) << pair;
          // A* may return the larger of two real ties, one rounding above.
          EXPECT_TRUE(reference[i * n + j] == answer || reference[i * n + j] == std::nextafter(answer, kInf)) << pair;
          EXPECT_EQ(surface.cost[grid.indexOf(open[j])], expected) << pair;
          const SearchResult route = findRoute(grid, open[i], open[j], row.prices);
          EXPECT_EQ(route.cost, answer) << pair;
          if (expected != kInf) {
            ++reachedPairs;
            // The route's own steps add up to its cost, each one allowed.
            double sum = 0;
            for (std::size_t k = 1; k < route.path.size(); ++k) {
              const Point a = route.path[k - 1];
              const Point b = route.path[k];
              sum += w.price(a.x, a.y, b.x - a.x, b.y - a.y);
            }
            EXPECT_EQ(sum, expected) << pair;
          }
        }
      }
    }
  }
  EXPECT_GT(reachedPairs, 20000u);
}

// GRASS and TauDEM codes read as the angles they name, written in math
// degrees and read so: the same cells, the same values, the same costs to
// the bit, by the sweep and by the surface.
TEST(GridRules, GrassAndTaudemCodesPriceAsTheirMathAngles) {
  const testing::TempDir dir;
  std::size_t compared = 0;
  for (const AngleConvention angles : {AngleConvention::kGrass, AngleConvention::kTaudem}) {
    for (const bool withFriction : {false, true}) {
      for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const StepPrices prices = StepPrices::fromAxis(2, 5, 40);
        const Written codes = randomWritten(seed * 31 + 3, angles, prices, withFriction, seed % 2 == 0);
        Written math = codes;
        math.angles = AngleConvention::kMath;
        for (double& v : math.flow) {
          const bool code = v == std::trunc(v) && std::fabs(v) >= 1 && std::fabs(v) <= 8 &&
                            (v > 0 || angles == AngleConvention::kGrass);
          if (!code)
            v = std::nan("");
          else if (angles == AngleConvention::kGrass)
            v = 45 * std::fabs(v);
          else
            v = 45 * (v - 1);
        }
        const std::string label = std::string(angleConventionName(angles)) + " seed " + std::to_string(seed);
        const DenseGrid fromCodes(readWritten(codes, dir).points);
        const DenseGrid fromMath(readWritten(math, dir).points);
        ASSERT_EQ(fromCodes.openPoints(), fromMath.openPoints()) << label;
        ASSERT_EQ(fromCodes.openAngles(), fromMath.openAngles()) << label;
        EXPECT_EQ(matrixOf(fromCodes, Engine::kFast, prices, false), matrixOf(fromMath, Engine::kFast, prices, false))
            << label;
        if (fromCodes.openPoints().empty()) continue;
        const Point source[] = {fromCodes.openPoints().front()};
        EXPECT_EQ(computeCostSurface(fromCodes, source, prices, kInf).cost,
                  computeCostSurface(fromMath, source, prices, kInf).cost)
            << label;
        compared += fromCodes.openPoints().size();
      }
    }
  }
  EXPECT_GT(compared, 200u);
}

// Every cell's cost to the nearest of some targets, its first step and its
// target, against the relaxation turned round: one target at each open cell,
// then a few at once (one given twice), with and without a cost limit.
TEST(GridRules, TheSurfaceTowardTargetsGivesTheLeastSumsToThemUnderEveryRule) {
  const testing::TempDir dir;
  std::size_t walked = 0;
  std::size_t shared = 0;  // cells that more than one target prices exactly
  for (const Row& row : table()) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const Written w = randomWritten(seed * 7919 + static_cast<std::uint32_t>(row.angles), row.angles, row.prices,
                                      row.withFriction, row.cornerCutting);
      const std::string label = std::string(angleConventionName(row.angles)) + " prices " + row.pricesName +
                                (row.withFriction ? " friction" : "") +
                                (row.cornerCutting ? "" : " no-corner-cutting") + " seed " + std::to_string(seed);
      const DenseGrid grid(readWritten(w, dir).points);
      const auto& open = grid.openPoints();
      if (open.empty()) continue;
      std::vector<std::vector<Point>> targetLists;
      for (const Point p : open) targetLists.push_back({p});
      std::mt19937 random(seed);
      for (int k = 0; k < 4; ++k) {
        std::vector<Point> targets;
        for (std::size_t t = 0; t < 2 + random() % 3; ++t) targets.push_back(open[random() % open.size()]);
        targets.push_back(targets.front());
        targetLists.push_back(targets);
      }
      SurfaceParts parts;
      parts.direction = SweepDirection::kToTargets;
      for (const std::vector<Point>& targets : targetLists) {
        std::string listed = label + " to";
        for (const Point t : targets) listed.append(" ").append(pointText(t));
        const std::vector<double> least = w.leastSumsTo(targets);
        const std::vector<std::int32_t> first = w.firstExactTarget(targets, least);
        const CostSurface surface = computeCostSurface(grid, targets, row.prices, kInf, parts);
        // A limit halfway through the costs: cheaper cells keep all three answers.
        std::vector<double> reached;
        for (const double c : least) {
          if (c != kInf) reached.push_back(c);
        }
        std::sort(reached.begin(), reached.end());
        const double limit = reached[reached.size() / 2];
        const CostSurface limited = computeCostSurface(grid, targets, row.prices, limit, parts);
        // The first steps do not depend on whether the allocation is asked for.
        SurfaceParts linksOnly = parts;
        linksOnly.allocation = false;
        const CostSurface links = computeCostSurface(grid, targets, row.prices, kInf, linksOnly);
        EXPECT_EQ(links.backlink, surface.backlink) << listed;
        EXPECT_TRUE(links.allocation.empty()) << listed;
        // Each distinct target's own costs, to count the cells two of them price alike.
        std::vector<std::vector<double>> alone;
        for (std::size_t t = 0; t < targets.size() && targets.size() > 1; ++t) {
          if (std::find(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(t), targets[t]) ==
              targets.begin() + static_cast<std::ptrdiff_t>(t)) {
            alone.push_back(w.leastSumsTo({targets[t]}));
          }
        }
        for (int y = 0; y < w.height; ++y) {
          for (int x = 0; x < w.width; ++x) {
            const std::size_t cell = grid.indexOf({x, y});
            const std::string where = listed + " at " + pointText({x, y});
            ASSERT_EQ(surface.cost[cell], least[w.at(x, y)]) << where;
            EXPECT_EQ(surface.allocation[cell], first[w.at(x, y)]) << where;
            const bool kept = least[w.at(x, y)] <= limit;
            EXPECT_EQ(limited.cost[cell], kept ? least[w.at(x, y)] : kInf) << where;
            EXPECT_EQ(limited.allocation[cell], kept ? first[w.at(x, y)] : kNoAllocation) << where;
            EXPECT_EQ(limited.backlink[cell], kept ? surface.backlink[cell] : kNoBacklink) << where;
            if (least[w.at(x, y)] == kInf || least[w.at(x, y)] == 0) {
              EXPECT_EQ(surface.backlink[cell], kNoBacklink) << where;
              continue;
            }
            // The links walk to the allocated target; their prices, summed
            // from the target's end, give the cell's cost.
            std::vector<Point> path{{x, y}};
            while (surface.backlink[grid.indexOf(path.back())] != kNoBacklink && path.size() <= grid.cellCount()) {
              const Point step = kNeighbourOffsets[surface.backlink[grid.indexOf(path.back())]];
              path.push_back({path.back().x + step.x, path.back().y + step.y});
              ASSERT_TRUE(w.open(path.back().x, path.back().y)) << where;
            }
            ASSERT_EQ(path.back(), targets[static_cast<std::size_t>(first[w.at(x, y)])]) << where;
            double sum = 0;
            for (std::size_t k = path.size() - 1; k-- > 0;) {
              sum = w.price(path[k].x, path[k].y, path[k + 1].x - path[k].x, path[k + 1].y - path[k].y) + sum;
            }
            EXPECT_EQ(sum, least[w.at(x, y)]) << where;
            ++walked;
            std::size_t pricing = 0;
            for (const std::vector<double>& own : alone) pricing += own[w.at(x, y)] == least[w.at(x, y)] ? 1 : 0;
            shared += pricing > 1 ? 1 : 0;
          }
        }
      }
    }
  }
  EXPECT_GT(walked, 20000u);
  EXPECT_GT(shared, 100u);  // ties between targets were met, and went to the first listed
}

// A cost as the default text of every answer gives it: six digits.
std::string sixDigits(double cost) {
  char text[32];
  return std::string(text, formatDouble(text, cost, Precision{}));
}

// Each source's escape route against the relaxation and the all-pairs
// matrix: a walk of allowed moves from the source to a target, its prices
// summed from the target's end giving its cost, that cost the least over the
// targets of the matrix's costs from the source (summed the other way, so
// equal up to the rounding of the order), and the first listed of the
// targets that tie.
TEST(GridRules, EscapeRoutesGoToTheCheapestTargetUnderEveryRule) {
  const testing::TempDir dir;
  std::size_t routes = 0;
  std::size_t unreached = 0;
  std::size_t reordered = 0;  // costs a rounding apart from the matrix's
  for (const Row& row : table()) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const Written w = randomWritten(seed * 7919 + static_cast<std::uint32_t>(row.angles), row.angles, row.prices,
                                      row.withFriction, row.cornerCutting);
      const std::string label = std::string(angleConventionName(row.angles)) + " prices " + row.pricesName +
                                (row.withFriction ? " friction" : "") +
                                (row.cornerCutting ? "" : " no-corner-cutting") + " seed " + std::to_string(seed);
      const DenseGrid grid(readWritten(w, dir).points);
      const auto& open = grid.openPoints();
      if (open.empty()) continue;
      const std::size_t n = open.size();
      const std::vector<double> matrix = matrixOf(grid, Engine::kFast, row.prices, false);
      // Every open cell a source; a few targets, one given twice.
      std::mt19937 random(seed);
      std::vector<std::size_t> targetIndex;
      for (std::size_t t = 0; t < 1 + random() % 4; ++t) targetIndex.push_back(random() % n);
      targetIndex.push_back(targetIndex.front());
      std::vector<Point> targets;
      for (const std::size_t t : targetIndex) targets.push_back(open[t]);
      const std::vector<double> least = w.leastSumsTo(targets);
      const std::vector<std::int32_t> first = w.firstExactTarget(targets, least);

      const std::vector<EscapeRoute> found = findEscapeRoutes(grid, open, targets, row.prices);
      ASSERT_EQ(found.size(), n) << label;
      for (std::size_t i = 0; i < n; ++i) {
        const Point source = open[i];
        const EscapeRoute& route = found[i];
        const std::string where = label + " from " + pointText(source);
        double forward = kInf;
        for (const std::size_t t : targetIndex) {
          if (matrix[i * n + t] >= 0) forward = std::min(forward, matrix[i * n + t]);
        }
        if (forward == kInf) {
          EXPECT_TRUE(route.cells.empty()) << where;
          EXPECT_EQ(route.cost, kInf) << where;
          EXPECT_EQ(route.target, -1) << where;
          EXPECT_EQ(least[w.at(source.x, source.y)], kInf) << where;
          ++unreached;
          continue;
        }
        ASSERT_FALSE(route.cells.empty()) << where;
        ++routes;
        EXPECT_EQ(route.cells.front(), source) << where;
        ASSERT_GE(route.target, 0) << where;
        EXPECT_EQ(route.target, first[w.at(source.x, source.y)]) << where;
        EXPECT_EQ(route.cells.back(), targets[static_cast<std::size_t>(route.target)]) << where;
        double sum = 0;
        for (std::size_t k = route.cells.size() - 1; k-- > 0;) {
          const Point a = route.cells[k];
          const Point b = route.cells[k + 1];
          ASSERT_TRUE(std::abs(b.x - a.x) <= 1 && std::abs(b.y - a.y) <= 1 && !(a == b)) << where;
          ASSERT_TRUE(w.open(b.x, b.y)) << where;
          sum = w.price(a.x, a.y, b.x - a.x, b.y - a.y) + sum;
        }
        EXPECT_EQ(sum, route.cost) << where;
        EXPECT_EQ(route.cost, least[w.at(source.x, source.y)]) << where;
        EXPECT_LE(std::abs(route.cost - forward), 1e-12 * forward) << where;
        EXPECT_EQ(sixDigits(route.cost), sixDigits(forward)) << where;
        reordered += route.cost != forward ? 1 : 0;
      }
    }
  }
  EXPECT_GT(routes, 5000u);
  EXPECT_GT(unreached, 100u);
  RecordProperty("costsARoundingApart", static_cast<int>(reordered));
}

// The gap between two rock corners: a diagonal step through it, or none.
TEST(GridRules, NoCornerCuttingClosesTheGapBetweenTwoRockCorners) {
  const testing::TempDir dir;
  writeFile(dir.file("gap.csv"), "x,y,t\n0,0,45\n1,0,1\n0,1,1\n1,1,45\n2,1,0\n1,2,90\n2,2,0\n");
  GridReading reading;
  const DenseGrid cutting(readGridInput(dir.file("gap.csv"), nullptr, reading).points);
  EXPECT_EQ(findRoute(cutting, {0, 0}, {1, 1}, StepPrices()).cost, kSqrt2);
  reading.cornerCutting = false;
  const DenseGrid closed(readGridInput(dir.file("gap.csv"), nullptr, reading).points);
  EXPECT_TRUE(findRoute(closed, {0, 0}, {1, 1}, StepPrices()).path.empty());
  // Past one rock cell and along the grid's edge the rule holds too: (1,1)
  // to (2,2) passes (2,1) and (1,2), both open, and stays allowed.
  EXPECT_EQ(findRoute(closed, {1, 1}, {2, 2}, StepPrices()).cost, kSqrt2);
}

TEST(GridRules, FrictionMakesRockAndIsRefusedOnlyWhenInfinite) {
  const testing::TempDir dir;
  writeFile(dir.file("grid.csv"), "x,y,t\n0,0,0\n1,0,0\n2,0,0\n");
  GridReading reading;
  reading.prices = StepPrices::fromAxis(1, 1, 1);
  reading.frictionPath = dir.file("f.csv");
  const auto errorOf = [&](const std::string& friction) -> std::string {
    writeFile(dir.file("f.csv"), friction);
    try {
      readGridInput(dir.file("grid.csv"), nullptr, reading);
    } catch (const InputError& error) {
      return error.what();
    }
    return "(no InputError)";
  };
  // Zero, negative and NaN frictions are rock.
  for (const char* rock : {"0", "-2", "nan"}) {
    writeFile(dir.file("f.csv"), std::string("x,y,f\n0,0,2\n1,0,") + rock + "\n2,0,4\n");
    const DenseGrid grid(readGridInput(dir.file("grid.csv"), nullptr, reading).points);
    EXPECT_EQ(grid.openPoints().size(), 2u) << rock;
  }
  writeFile(dir.file("f.csv"), "x,y,f\n0,0,2\n1,0,3\n2,0,4.5\n");
  const DenseGrid grid(readGridInput(dir.file("grid.csv"), nullptr, reading).points);
  EXPECT_EQ(findRoute(grid, {0, 0}, {2, 0}, reading.prices).cost, 2.5 + 3.75);

  // Any positive finite friction is taken, however far from 1.
  writeFile(dir.file("f.csv"), "x,y,f\n0,0,0.001\n1,0,0.5\n2,0,10000\n");
  EXPECT_EQ(
      findRoute(DenseGrid(readGridInput(dir.file("grid.csv"), nullptr, reading).points), {0, 0}, {2, 0}, reading.prices)
          .cost,
      (0.001 + 0.5) / 2 + (0.5 + 10000) / 2);
  for (const char* infinite : {"inf", "Infinity"}) {
    EXPECT_EQ(errorOf(std::string("x,y,f\n0,0,2\n1,0,") + infinite + "\n2,0,1\n"),
              dir.file("f.csv") +
                  ": cell (1,0): friction inf is not finite; give a positive finite friction (0 or nan for rock)")
        << infinite;
  }
  // A cell no row names has friction 1.
  writeFile(dir.file("f.csv"), "x,y,f\n0,0,2\n2,0,4\n");
  EXPECT_EQ(
      findRoute(DenseGrid(readGridInput(dir.file("grid.csv"), nullptr, reading).points), {0, 0}, {2, 0}, reading.prices)
          .cost,
      1.5 + 2.5);
  EXPECT_EQ(errorOf("x,y,f\n0,0,2\n1,0,1\n5,0,1\n"),
            dir.file("f.csv") + ":4: (5,0) lies outside the grid (0,0)..(2,0) in \"5,0,1\"");
  EXPECT_EQ(errorOf("x,y,f\n0,0,2\n1,0,heavy\n"), dir.file("f.csv") + ":3: f is not a number in \"1,0,heavy\"");
  // A friction's rows are read as a points file's are: text after a whole
  // number ignored, an empty or too large field named as such, and a CRLF
  // line shown without its line end.
  writeFile(dir.file("f.csv"), "x,y,f\n0 west,0,2\n1,0.0,3\n+2,0 east,4.5\n");
  EXPECT_EQ(
      findRoute(DenseGrid(readGridInput(dir.file("grid.csv"), nullptr, reading).points), {0, 0}, {2, 0}, reading.prices)
          .cost,
      2.5 + 3.75);
  const std::pair<const char*, const char*> refused[] = {
      {"x,y,f\n0,0,2\n1,0,\n", ":3: f is empty in \"1,0,\""},
      {"x,y,f\n0,0,2\n,0,1\n", ":3: x is empty in \",0,1\""},
      {"x,y,f\n0,0,2\n1,9999999999,1\n", ":3: y is outside the 32-bit integer range in \"1,9999999999,1\""},
      {"x,y,f\r\n0,0,2\r\n1,0,heavy\r\n", ":3: f is not a number in \"1,0,heavy\""},
      {"x,y,f\n0,0,2\n1,0\n", ":3: expected three fields x,y,f but found 2 in \"1,0\""},
  };
  for (const auto& [friction, says] : refused) EXPECT_EQ(errorOf(friction), dir.file("f.csv") + says) << friction;
  // At the standard prices too: 1.75 was once the dearest friction they took.
  reading.prices = StepPrices();
  writeFile(dir.file("f.csv"), "x,y,f\n0,0,1.75\n1,0,1\n2,0,1.76\n");
  EXPECT_EQ(
      findRoute(DenseGrid(readGridInput(dir.file("grid.csv"), nullptr, reading).points), {0, 0}, {2, 0}, reading.prices)
          .cost,
      (1.75 + 1) / 2 + (1 + 1.76) / 2);
}

TEST(GridRules, OnlyAGridReadOtherwiseChangesItsContentHash) {
  const testing::TempDir dir;
  writeFile(dir.file("grid.csv"), "x,y,t\n0,0,0\n1,0,90\n0,1,45\n1,1,0\n");
  writeFile(dir.file("f.csv"), "x,y,f\n0,0,1\n1,0,1\n0,1,1\n1,1,1\n");
  writeFile(dir.file("g.csv"), "x,y,f\n0,0,1\n1,0,1.5\n0,1,1\n1,1,1\n");
  const auto hashOf = [&](GridReading reading) {
    return readGridInput(dir.file("grid.csv"), nullptr, reading).points.contentHash;
  };
  const std::uint64_t standard = hashOf(GridReading());
  EXPECT_EQ(standard, readPointsFile(dir.file("grid.csv")).contentHash);
  std::vector<std::uint64_t> hashes = {standard};
  GridReading reading;
  reading.angles = AngleConvention::kMath;
  hashes.push_back(hashOf(reading));
  reading = GridReading();
  reading.cornerCutting = false;
  hashes.push_back(hashOf(reading));
  reading = GridReading();
  reading.frictionPath = dir.file("f.csv");
  hashes.push_back(hashOf(reading));
  reading.frictionPath = dir.file("g.csv");
  hashes.push_back(hashOf(reading));
  for (std::size_t a = 0; a < hashes.size(); ++a) {
    for (std::size_t b = a + 1; b < hashes.size(); ++b) EXPECT_NE(hashes[a], hashes[b]) << a << " " << b;
  }
}

}  // namespace
}  // namespace quorvane
