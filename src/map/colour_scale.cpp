// Viridis by interpolation between seventeen of its 256 published entries, and
// the logarithmic cost axis.
#include "map/colour_scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace quorvane {
namespace {

// Entries 0, 16, 32, ..., 240 and 255 of the 256-entry viridis table; between
// them the map is close enough to straight that linear interpolation stays
// within a fraction of one 8-bit step.
constexpr std::array<Rgb, 17> kViridisStops = {{
    {0.267004, 0.004874, 0.329415},
    {0.282327, 0.094955, 0.417331},
    {0.278826, 0.175490, 0.483397},
    {0.258965, 0.251537, 0.524736},
    {0.229739, 0.322361, 0.545706},
    {0.199430, 0.387607, 0.554642},
    {0.172719, 0.448791, 0.557885},
    {0.149039, 0.508051, 0.557250},
    {0.127568, 0.566949, 0.550556},
    {0.120638, 0.625828, 0.533488},
    {0.157851, 0.683765, 0.501686},
    {0.246070, 0.738910, 0.452024},
    {0.369214, 0.788888, 0.382914},
    {0.515992, 0.831158, 0.294279},
    {0.678489, 0.863742, 0.189503},
    {0.845561, 0.887322, 0.099702},
    {0.993248, 0.906157, 0.143936},
}};

// Table index (0..255) of each stop.
constexpr double stopIndex(std::size_t stop) { return stop == 16 ? 255.0 : 16.0 * static_cast<double>(stop); }

// Least distance between labelled ticks on 0..1: closer labels would print on
// top of each other.
constexpr double kMinTickGap = 0.08;

}  // namespace

Rgb viridis(double t) {
  if (!(t > 0.0)) return kViridisStops.front();  // also NaN
  if (t >= 1.0) return kViridisStops.back();
  const double index = t * 255.0;
  std::size_t stop = std::min<std::size_t>(static_cast<std::size_t>(index / 16.0), kViridisStops.size() - 2);
  const double f = (index - stopIndex(stop)) / (stopIndex(stop + 1) - stopIndex(stop));
  const Rgb& a = kViridisStops[stop];
  const Rgb& b = kViridisStops[stop + 1];
  return Rgb{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

double luminanceOf(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

LogCostScale::LogCostScale(double maxCost)
    : maxCost_(maxCost > 0.0 && std::isfinite(maxCost) ? maxCost : 0.0), logSpan_(std::log1p(maxCost_)) {}

double LogCostScale::position(double cost) const {
  if (!(logSpan_ > 0.0) || !(cost > 0.0)) return 0.0;
  return std::min(1.0, std::log1p(cost) / logSpan_);
}

std::vector<double> LogCostScale::ticks() const {
  std::vector<double> ticks{0.0};
  if (maxCost_ <= 0.0) return ticks;
  for (double power = 1.0; power < maxCost_; power *= 10.0) {
    const double at = position(power);
    if (at - position(ticks.back()) >= kMinTickGap && 1.0 - at >= kMinTickGap) ticks.push_back(power);
  }
  ticks.push_back(maxCost_);
  return ticks;
}

}  // namespace quorvane
