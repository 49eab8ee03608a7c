// A small mine as a raster and as its points-file twin, for the tests that
// run the commands on both.
#pragma once

#include <string>

#include "gdal_fixture.hpp"

namespace quorvane::testing {

inline constexpr double kRock = -9999;

// A small mine, top row first as GIS tools show it: drifts with flows in all
// directions, a blocked cell (1) and rock as NoData.
inline TestRaster smallMine() {
  TestRaster raster;
  raster.width = 5;
  raster.height = 4;
  raster.noData = kRock;
  raster.topDown = {
      90, 90,    kRock, 180,   -90,   //
      0,  1,     45,    180,   -90,   //
      0,  kRock, 45,    kRock, -135,  //
      0,  0,     0,     0,     90,    //
  };
  return raster;
}

// The points file of the same grid, in the raster's order (bottom row first).
inline std::string pointsFileOf(const TestRaster& raster) {
  std::string text = "x,y,t\n";
  for (std::int32_t y = 0; y < raster.height; ++y) {
    for (std::int32_t x = 0; x < raster.width; ++x) {
      const double value = raster.topDown[static_cast<std::size_t>((raster.height - 1 - y) * raster.width + x)];
      if (raster.noData && value == *raster.noData) continue;
      text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(static_cast<int>(value)) + "\n";
    }
  }
  return text;
}

}  // namespace quorvane::testing
