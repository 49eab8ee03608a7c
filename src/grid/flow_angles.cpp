// The angle conventions, and folding a true angle into a cell value.
#include "grid/flow_angles.hpp"

#include <array>
#include <cmath>

#include "grid/cell.hpp"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 4> kNames = {"plain", "math", "azimuth", "d8"};

// The math angle of a d8 code, or NaN for any other value.
double d8Angle(double code) {
  constexpr std::array<std::pair<double, double>, 8> kCodes = {
      {{1, 0}, {2, -45}, {4, -90}, {8, -135}, {16, 180}, {32, 135}, {64, 90}, {128, 45}}};
  for (const auto& [c, angle] : kCodes) {
    if (code == c) return angle;
  }
  return std::nan("");
}

}  // namespace

std::optional<AngleConvention> parseAngleConvention(std::string_view name) {
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    if (name == kNames[k]) return static_cast<AngleConvention>(k);
  }
  return std::nullopt;
}

std::string_view angleConventionName(AngleConvention convention) {
  return kNames[static_cast<std::size_t>(convention)];
}

std::int32_t foldedFlowOf(double value, AngleConvention convention) {
  double math = value;
  if (convention == AngleConvention::kAzimuth) math = 90.0 - value;
  if (convention == AngleConvention::kD8) math = d8Angle(value);
  if (!std::isfinite(math)) return kBlockedCell;
  // Into (-180, 180]: fmod is exact, so a multiple of 45 stays one.
  double folded = std::fmod(math, 360.0);
  if (folded > 180.0) folded -= 360.0;
  if (folded <= -180.0) folded += 360.0;
  const double sector = std::floor(folded / 45.0);
  if (folded == sector * 45.0) return static_cast<std::int32_t>(folded);
  // Strictly inside a sector: the nearest whole degree strictly inside it.
  const double low = sector * 45.0 + 1.0;
  const double high = sector * 45.0 + 44.0;
  double whole = std::round(folded);
  whole = whole < low ? low : (whole > high ? high : whole);
  if (whole == kBlockedCell) whole = 2.0;  // the rock value; 2 is in the same sector
  return static_cast<std::int32_t>(whole);
}

bool plainAngleIsExact(std::int32_t value) {
  return value == kBlockedCell || (value >= -135 && value <= 180 && value % 45 == 0);
}

}  // namespace quorvane
