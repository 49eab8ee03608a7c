// The colour scale for costs: viridis, over a logarithmic axis from 0 to the
// dearest reachable cell.
#pragma once

#include <vector>

namespace quorvane {

// A colour with channels in 0..1.
struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The viridis colour map at `t` in 0..1 (clamped): dark purple at 0 through
// blue and green to yellow at 1, growing steadily lighter.
Rgb viridis(double t);

// Relative luminance (Rec. 709 weights on the channel values), 0..1: which
// colour of mark stays legible on top of a colour.
double luminanceOf(Rgb colour);

// Places costs 0..maxCost on 0..1 by log(1 + cost). Costs here run from 1 (one
// step with the flow) to many thousands (a step against it costs ~1600), so a
// linear scale would paint nearly everything one colour.
class LogCostScale {
 public:
  // `maxCost` is the dearest cost to be shown; 0 or less gives a scale on
  // which every cost sits at 0.
  explicit LogCostScale(double maxCost);

  double maxCost() const { return maxCost_; }
  // 0 at cost 0, 1 at maxCost, rising in between; clamped outside.
  double position(double cost) const;
  // Costs worth a labelled tick, in rising order: 0, the powers of ten below
  // maxCost, and maxCost itself. A power of ten too close to its neighbours
  // to label apart from them is left out.
  std::vector<double> ticks() const;

 private:
  double maxCost_;
  double logSpan_;
};

}  // namespace quorvane
