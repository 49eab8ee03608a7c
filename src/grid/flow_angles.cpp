// The angle conventions, and folding a true angle into a cell value.
#include "grid/flow_angles.hpp"

#include <array>
#include <cmath>

#include "grid/cell.hpp"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 6> kNames = {"plain", "math", "azimuth", "d8", "grass", "taudem"};

// The math angle of a d8 code, or NaN for any other value.
double d8Angle(double code) {
  constexpr std::array<std::pair<double, double>, 8> kCodes = {
      {{1, 0}, {2, -45}, {4, -90}, {8, -135}, {16, 180}, {32, 135}, {64, 90}, {128, 45}}};
  for (const auto& [c, angle] : kCodes) {
    if (code == c) return angle;
  }
  return std::nan("");
}

// The code k of a GRASS or TauDEM cell, 1..8 (a GRASS -k as k), or 0 for any
// other value.
int codeOf(double value, AngleConvention convention) {
  const double k = convention == AngleConvention::kGrass ? std::fabs(value) : value;
  return k >= 1 && k <= 8 && k == std::floor(k) ? static_cast<int>(k) : 0;
}

// The math angle of `value` written in `convention`, NaN for rock.
double mathAngle(double value, AngleConvention convention) {
  switch (convention) {
    case AngleConvention::kAzimuth:
      return 90.0 - value;
    case AngleConvention::kD8:
      return d8Angle(value);
    case AngleConvention::kGrass: {
      const int k = codeOf(value, convention);
      return k == 0 ? std::nan("") : 45.0 * k;
    }
    case AngleConvention::kTaudem: {
      const int k = codeOf(value, convention);
      return k == 0 ? std::nan("") : 45.0 * (k - 1);
    }
    default:
      return value;
  }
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
  const double math = mathAngle(value, convention);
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

bool hasNoDirection(double value, AngleConvention convention) {
  return convention == AngleConvention::kGrass && value == 0;
}

bool isStrayD8Value(double value, AngleConvention convention) {
  return convention == AngleConvention::kD8 && std::isfinite(value) && std::isnan(d8Angle(value));
}

bool plainAngleIsExact(std::int32_t value) {
  return value == kBlockedCell || (value >= -135 && value <= 180 && value % 45 == 0);
}

}  // namespace quorvane
