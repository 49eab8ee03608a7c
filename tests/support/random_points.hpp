// Seeded random points files for property and differential tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "grid/points_file.hpp"

namespace quorvane::testing {

struct RandomPointsOptions {
  int width = 8;
  int height = 8;
  double blockedShare = 0.25;  // cells left out of the file
  bool oneFlowEverywhere = false;
  bool outsidePoints = true;  // a few listed points with negative coordinates
  bool duplicates = true;     // some positions listed twice
};

// A different small grid for each seed: sizes from 2 x 1 to 10 x 8, no to
// two-fifths rock, sometimes one flow everywhere, points outside, duplicates.
inline RandomPointsOptions variedOptions(std::uint32_t seed) {
  RandomPointsOptions options;
  options.width = 2 + static_cast<int>(seed % 9);
  options.height = 1 + static_cast<int>((seed / 9) % 8);
  options.blockedShare = 0.08 * static_cast<double>(seed % 6);
  options.oneFlowEverywhere = seed % 7 == 0;
  options.outsidePoints = seed % 3 != 0;
  options.duplicates = seed % 2 == 0;
  return options;
}

// Angles that exercise every rule of the step price: the blocked marker 1,
// the folded values 270 and 315, and values far beyond a full turn.
inline const std::vector<std::int32_t> kInterestingAngles = {0,   45,  90,  135,  180, -45, -90, -135, 1, 315,
                                                             270, 360, 225, -180, 46,  91,  721, -500, 30};

// A points file's text: header, then shuffled rows, as a user might write it.
inline std::string randomPointsText(std::uint32_t seed, const RandomPointsOptions& options) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pickAngle(0, kInterestingAngles.size() - 1);
  const std::int32_t everywhere = kInterestingAngles[pickAngle(random)] == 1 ? 0 : 90;
  auto angle = [&] { return options.oneFlowEverywhere ? everywhere : kInterestingAngles[pickAngle(random)]; };

  std::vector<std::string> rows;
  for (int x = 0; x < options.width; ++x) {
    for (int y = 0; y < options.height; ++y) {
      const bool corner = x == options.width - 1 && y == options.height - 1;
      if (!corner && unit(random) < options.blockedShare) continue;
      rows.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(angle()));
      if (options.duplicates && unit(random) < 0.05) {
        rows.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(angle()));
      }
    }
  }
  if (options.outsidePoints) {
    std::uniform_int_distribution<int> pickX(-2, options.width);
    for (int i = 0; i < 3; ++i) {
      const int x = pickX(random);
      rows.push_back(std::to_string(x) + ",-1," + std::to_string(angle()));
    }
    rows.push_back("-1,0," + std::to_string(angle()));
  }
  std::shuffle(rows.begin(), rows.end(), random);
  std::string text = "x,y,t\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

}  // namespace quorvane::testing
