// Tick steps, and the labels of cell indices and map coordinates.
#include "map/axis_ticks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "grid/geo_reference.hpp"

namespace quorvane {
namespace {

// More decimals than a double holds for any step worth a tick.
constexpr int kMostDecimals = 17;
// Where shortestText turns to an exponent.
constexpr double kLongestPlain = 1e15;
// The least gap between two x labels, in pixels.
constexpr double kXLabelGap = 12.0;
// The least spacing of y ticks: a line of label text.
constexpr double kYTickSpacing = 18.0;

// `value` with `decimals` digits after the point; zero without a sign.
std::string fixedText(double value, int decimals) {
  char buffer[400];  // the largest double's 309 digits, and the decimals
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

bool readsBackAs(const std::string& text, double value) {
  double read = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
  return result.ec == std::errc() && read == value;
}

// The map X (along x) or map Y of the centres of `cells`' columns or rows.
std::vector<double> centresOf(const GeoReference& placement, const std::vector<std::int64_t>& cells, bool alongX) {
  std::vector<double> values;
  values.reserve(cells.size());
  for (const std::int64_t cell : cells) {
    const auto index = static_cast<std::int32_t>(cell);
    const MapXY centre = cellCentre(placement, alongX ? Point{index, 0} : Point{0, index});
    values.push_back(alongX ? centre.x : centre.y);
  }
  return values;
}

// The ticks every `step` cells up to `last`, labelled.
std::vector<AxisTick> ticksEvery(const MapScene& scene, std::int64_t step, std::int32_t last, bool alongX) {
  std::vector<std::int64_t> cells;
  for (std::int64_t cell = 0; cell <= last; cell += step) cells.push_back(cell);
  std::vector<AxisTick> ticks;
  ticks.reserve(cells.size());
  if (!scene.mapPlacement()) {
    for (const std::int64_t cell : cells) ticks.push_back(AxisTick{cell, std::to_string(cell)});
    return ticks;
  }
  const GeoReference& placement = *scene.mapPlacement();
  const std::vector<double> values = centresOf(placement, cells, alongX);
  // Map units from one tick to the next: the change over one cell, times the step.
  const std::vector<double> firstTwo = centresOf(placement, {0, 1}, alongX);
  const std::vector<std::string> labels =
      mapLabels(values, std::abs(firstTwo[1] - firstTwo[0]) * static_cast<double>(step));
  for (std::size_t k = 0; k < cells.size(); ++k) ticks.push_back(AxisTick{cells[k], labels[k]});
  return ticks;
}

double widestOf(const std::vector<AxisTick>& ticks, const LabelWidth& labelWidth) {
  double widest = 0.0;
  for (const AxisTick& tick : ticks) widest = std::max(widest, labelWidth(tick.label));
  return widest;
}

// The x ticks at the finest step whose labels, each measured, do not touch:
// wider steps round to fewer decimals, so the step is found again until the
// labels at it fit.
std::vector<AxisTick> mapXTicks(const MapScene& scene, double cellSize, const LabelWidth& labelWidth) {
  const std::int32_t last = scene.grid().maxX();
  std::int64_t step = tickStep(cellSize, kXLabelGap);
  for (;;) {
    std::vector<AxisTick> ticks = ticksEvery(scene, step, last, true);
    const double needed = widestOf(ticks, labelWidth) + kXLabelGap;
    if (static_cast<double>(step) * cellSize >= needed || step > last) return ticks;
    step = tickStep(cellSize, needed);
  }
}

}  // namespace

std::int64_t tickStep(double cellSize, double minSpacing) {
  for (std::int64_t power = 1;; power *= 10) {
    for (const std::int64_t factor : {1, 2, 5}) {
      const std::int64_t step = factor * power;
      if (static_cast<double>(step) * cellSize >= minSpacing || power > (std::int64_t{1} << 40)) return step;
    }
  }
}

std::vector<std::string> mapLabels(const std::vector<double>& values, double step) {
  // Beyond what plain digits show shortly, the shortest text of each value
  // (1e+20, not twenty-one digits).
  if (std::ranges::any_of(values, [](double value) { return !(std::abs(value) < kLongestPlain); })) {
    std::vector<std::string> labels;
    labels.reserve(values.size());
    for (const double value : values) labels.push_back(shortestText(value));
    return labels;
  }
  const bool measurable = std::isfinite(step) && step > 0.0;
  const int needed =
      measurable ? std::clamp(1 - static_cast<int>(std::floor(std::log10(step))), 0, kMostDecimals) : kMostDecimals;
  const int most = std::min(needed + 1, kMostDecimals);
  const auto labelsAt = [&](int decimals) {
    std::vector<std::string> labels;
    labels.reserve(values.size());
    for (const double value : values) labels.push_back(fixedText(value, decimals));
    return labels;
  };
  for (int decimals = 0; decimals <= most; ++decimals) {
    std::vector<std::string> labels = labelsAt(decimals);
    bool exact = true;
    for (std::size_t k = 0; k < values.size() && exact; ++k) exact = readsBackAs(labels[k], values[k]);
    if (exact) return labels;
  }
  return labelsAt(needed);
}

AxisTicks axisTicks(const MapScene& scene, double cellSize, const LabelWidth& labelWidth) {
  const std::int32_t maxX = scene.grid().maxX();
  AxisTicks ticks;
  if (scene.mapPlacement()) {
    ticks.x = mapXTicks(scene, cellSize, labelWidth);
  } else {
    // Cell indices grow toward the last column, whose label is the widest.
    ticks.x = ticksEvery(scene, tickStep(cellSize, labelWidth(std::to_string(maxX)) + kXLabelGap), maxX, true);
  }
  ticks.y = ticksEvery(scene, tickStep(cellSize, kYTickSpacing), scene.grid().maxY(), false);
  // Capitals, as a list of map points names its columns.
  ticks.xName.assign(1, scene.mapPlacement() ? 'X' : 'x');
  ticks.yName.assign(1, scene.mapPlacement() ? 'Y' : 'y');
  return ticks;
}

}  // namespace quorvane
