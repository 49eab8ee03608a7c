// Reading flows in each angle convention: the folded value keeps every step's
// class by the true angle, rock is what each convention says it is, and the
// math convention agrees with plain on the multiples of 45.
#include "grid/flow_angles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "grid/cell.hpp"
#include "grid/points_file.hpp"
#include "search/step_price.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

// The class a step (dx, dy) has against a flow of `mathDegrees`, worked out
// from the angles themselves in doubles.
StepClass trueClass(int dx, int dy, double mathDegrees) {
  const double step = std::atan2(dy, dx) * 180.0 / std::acos(-1.0);
  double d = std::fabs(std::fmod(mathDegrees - step, 360.0));
  if (d > 180.0) d = 360.0 - d;
  // atan2 of the diagonals is a hair off 45; the thresholds sit on multiples of 45.
  d = std::round(d * 1e9) / 1e9;
  if (d <= 45) return StepClass::kAlong;
  if (d <= 90) return StepClass::kAcross;
  return StepClass::kAgainst;
}

TEST(FlowAngles, FoldedFlowsClassifyEveryStepByTheTrueAngle) {
  // Whole and fractional angles, both signs, beyond a turn, on and beside
  // every sector boundary.
  std::vector<double> angles = {0.3, 0.5, 1.0, 1.7, 44.6, 44.99, 45.01, 89.5, 179.6, 180.4, 359.0, -0.2, 400.0, -725.5};
  for (int k = -16; k <= 16; ++k) angles.push_back(45.0 * k);
  for (int k = 0; k < 200; ++k) angles.push_back(-900.0 + 9.13 * k);
  for (const AngleConvention convention : {AngleConvention::kMath, AngleConvention::kAzimuth}) {
    for (const double value : angles) {
      const double math = convention == AngleConvention::kMath ? value : 90.0 - value;
      const std::int32_t folded = foldedFlowOf(value, convention);
      ASSERT_NE(folded, kBlockedCell) << value;
      EXPECT_GE(folded, -179);
      EXPECT_LE(folded, 180);
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          if (dx == 0 && dy == 0) continue;
          EXPECT_EQ(classifyStepByAngle(dx, dy, folded), trueClass(dx, dy, math))
              << angleConventionName(convention) << " " << value << " step " << dx << "," << dy;
        }
      }
    }
  }
}

TEST(FlowAngles, CompassAndCodesPointWhereTheySay) {
  struct Case {
    AngleConvention convention;
    double value;
    int dx, dy;  // the step that goes with the flow exactly
  };
  const Case cases[] = {
      {AngleConvention::kAzimuth, 0, 0, 1},
      {AngleConvention::kAzimuth, 90, 1, 0},
      {AngleConvention::kAzimuth, 180, 0, -1},
      {AngleConvention::kAzimuth, 270, -1, 0},
      {AngleConvention::kAzimuth, 45, 1, 1},
      {AngleConvention::kAzimuth, -45, -1, 1},
      {AngleConvention::kMath, 90, 0, 1},
      {AngleConvention::kMath, 135, -1, 1},
      {AngleConvention::kD8, 1, 1, 0},
      {AngleConvention::kD8, 2, 1, -1},
      {AngleConvention::kD8, 4, 0, -1},
      {AngleConvention::kD8, 8, -1, -1},
      {AngleConvention::kD8, 16, -1, 0},
      {AngleConvention::kD8, 32, -1, 1},
      {AngleConvention::kD8, 64, 0, 1},
      {AngleConvention::kD8, 128, 1, 1},
      // GRASS r.watershed: k x 45 counter-clockwise from east, leaving the region as -k.
      {AngleConvention::kGrass, 1, 1, 1},
      {AngleConvention::kGrass, 2, 0, 1},
      {AngleConvention::kGrass, 3, -1, 1},
      {AngleConvention::kGrass, 4, -1, 0},
      {AngleConvention::kGrass, 5, -1, -1},
      {AngleConvention::kGrass, 6, 0, -1},
      {AngleConvention::kGrass, 7, 1, -1},
      {AngleConvention::kGrass, 8, 1, 0},
      {AngleConvention::kGrass, -2, 0, 1},
      {AngleConvention::kGrass, -8, 1, 0},
      {AngleConvention::kGrass, -5, -1, -1},
      // TauDEM: (k - 1) x 45 counter-clockwise from east.
      {AngleConvention::kTaudem, 1, 1, 0},
      {AngleConvention::kTaudem, 2, 1, 1},
      {AngleConvention::kTaudem, 3, 0, 1},
      {AngleConvention::kTaudem, 4, -1, 1},
      {AngleConvention::kTaudem, 5, -1, 0},
      {AngleConvention::kTaudem, 6, -1, -1},
      {AngleConvention::kTaudem, 7, 0, -1},
      {AngleConvention::kTaudem, 8, 1, -1},
  };
  for (const Case& c : cases) {
    const std::int32_t folded = foldedFlowOf(c.value, c.convention);
    EXPECT_EQ(folded, stepAngle(c.dx, c.dy)) << angleConventionName(c.convention) << " " << c.value;
    // Its opposite step is against the flow.
    EXPECT_EQ(classifyStepByAngle(-c.dx, -c.dy, folded), StepClass::kAgainst);
  }
  // 359 is -1: along east, across north; plain difference would say against.
  EXPECT_EQ(classifyStepByAngle(1, 0, foldedFlowOf(359, AngleConvention::kMath)), StepClass::kAlong);
  EXPECT_EQ(classifyStep(1, 0, 359), StepClass::kAgainst);
}

TEST(FlowAngles, RockIsWhatEachConventionSaysItIs) {
  const double nan = std::nan("");
  EXPECT_EQ(foldedFlowOf(nan, AngleConvention::kMath), kBlockedCell);
  EXPECT_EQ(foldedFlowOf(nan, AngleConvention::kAzimuth), kBlockedCell);
  EXPECT_EQ(foldedFlowOf(INFINITY, AngleConvention::kAzimuth), kBlockedCell);
  for (const double notACode : {0.0, 3.0, 255.0, 1.5, -1.0, nan}) {
    EXPECT_EQ(foldedFlowOf(notACode, AngleConvention::kD8), kBlockedCell) << notACode;
  }
  for (const double notACode : {9.0, -9.0, 2.5, -0.5, 16.0, nan, double(INFINITY)}) {
    EXPECT_EQ(foldedFlowOf(notACode, AngleConvention::kGrass), kBlockedCell) << notACode;
  }
  for (const double notACode : {0.0, -1.0, 9.0, 2.5, 16.0, nan}) {
    EXPECT_EQ(foldedFlowOf(notACode, AngleConvention::kTaudem), kBlockedCell) << notACode;
  }
  // GRASS's 0 alone has no direction: every reader refuses it.
  EXPECT_TRUE(hasNoDirection(0.0, AngleConvention::kGrass));
  EXPECT_TRUE(hasNoDirection(-0.0, AngleConvention::kGrass));
  for (const AngleConvention other : {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth,
                                      AngleConvention::kD8, AngleConvention::kTaudem}) {
    EXPECT_FALSE(hasNoDirection(0.0, other)) << angleConventionName(other);
  }
  for (const double value : {1.0, -1.0, 9.0, nan}) EXPECT_FALSE(hasNoDirection(value, AngleConvention::kGrass));
  // Under d8 a number that is no code is counted, NaN and the other conventions not.
  for (const double stray : {0.0, 3.0, 5.0, -1.0, 1.5, 255.0}) {
    EXPECT_TRUE(isStrayD8Value(stray, AngleConvention::kD8)) << stray;
  }
  for (const double value : {1.0, 2.0, 64.0, 128.0, nan, double(INFINITY)}) {
    EXPECT_FALSE(isStrayD8Value(value, AngleConvention::kD8)) << value;
  }
  EXPECT_FALSE(isStrayD8Value(3.0, AngleConvention::kGrass));
  EXPECT_FALSE(isStrayD8Value(3.0, AngleConvention::kMath));
  // The value 1 is a flow of one degree, not rock, and so are values near it.
  for (const double value : {1.0, 0.6, 1.4, 1.7}) {
    EXPECT_NE(foldedFlowOf(value, AngleConvention::kMath), kBlockedCell) << value;
  }
  EXPECT_NE(foldedFlowOf(89.0, AngleConvention::kAzimuth), kBlockedCell);  // math 1 degree
}

TEST(FlowAngles, MathPricesTheMultiplesOf45AsPlainDoes) {
  for (std::int32_t v = -135; v <= 180; v += 45) {
    EXPECT_EQ(foldedFlowOf(v, AngleConvention::kMath), v);
    EXPECT_TRUE(plainAngleIsExact(v));
    for (const Point offset : kNeighbourOffsets) {
      EXPECT_EQ(classifyStepByAngle(offset.x, offset.y, v), classifyStep(offset.x, offset.y, v))
          << v << " step " << offset.x << "," << offset.y;
    }
  }
  for (const std::int32_t v : {-180, 225, 359, 10, 46, 0 + 360}) EXPECT_FALSE(plainAngleIsExact(v)) << v;
}

TEST(FlowAngles, PointsFilesKeepFractionsUnderAConvention) {
  const std::string text = "x,y,t\n0,0,1.7\n1,0, 359.5 \n2,0,nan\n3,0,1\n";
  const PointsFile plain = parsePointsText("x,y,t\n0,0,1.7\n", "p.csv");
  EXPECT_EQ(plain.rows[0].value, kBlockedCell);  // 1.7 reads as 1, as it always has
  const PointsFile math = parsePointsText(text, "p.csv", AngleConvention::kMath);
  EXPECT_EQ(math.angles, AngleConvention::kMath);
  EXPECT_EQ(math.rows[0].value, 2);
  EXPECT_EQ(math.rows[1].value, -1);
  EXPECT_EQ(math.rows[2].value, kBlockedCell);
  EXPECT_EQ(math.rows[3].value, 2);
  // A short row is worded as under the plain convention: a row is x,y,t.
  const std::pair<const char*, const char*> refused[] = {
      {"x,y,t\n0,0,45\n1,0,east\n", "p.csv:3: t is not a number (--angles azimuth) in \"1,0,east\""},
      {"x,y,t\n1,0,\n", "p.csv:2: t is empty (--angles azimuth) in \"1,0,\""},
      {"x,y,t\n1\n", "p.csv:2: expected three fields x,y,t but found 1 in \"1\""},
      {"x,y,t\n1,0\n", "p.csv:2: expected three fields x,y,t but found 2 in \"1,0\""},
  };
  for (const auto& [rows, says] : refused) {
    try {
      parsePointsText(rows, "p.csv", AngleConvention::kAzimuth);
      ADD_FAILURE() << "no InputError for " << rows;
    } catch (const InputError& error) {
      EXPECT_STREQ(error.what(), says);
    }
  }
}

TEST(FlowAngles, PointsFilesCountStrayD8ValuesAndRefuseGrassCellsWithNoDirection) {
  // GRASS and TauDEM codes read as d8: 1, 2, 4 and 8 are d8 codes, 3, 5 and -2 are not; NaN is rock as ever.
  const std::string text = "x,y,t\n0,0,1\n1,0,3\n2,0,5\n3,0,nan\n4,0,-2\n5,0,8\n";
  const PointsFile d8 = parsePointsText(text, "p.csv", AngleConvention::kD8);
  EXPECT_EQ(d8.strayD8Values, 3u);
  EXPECT_EQ(d8.rows[1].value, kBlockedCell);
  EXPECT_EQ(parsePointsText(text, "p.csv", AngleConvention::kGrass).strayD8Values, 0u);
  EXPECT_EQ(parsePointsText(text, "p.csv", AngleConvention::kGrass).rows[1].value, 135);
  EXPECT_EQ(parsePointsText(text, "p.csv", AngleConvention::kTaudem).rows[1].value, 90);
  // TauDEM writes NoData, never 0, where it has no direction: 0 is rock there, refused under grass.
  const std::string depression = "x,y,t\n0,0,1\n1,0, 0 \n";
  EXPECT_EQ(parsePointsText(depression, "p.csv", AngleConvention::kTaudem).rows[1].value, kBlockedCell);
  try {
    parsePointsText(depression, "p.csv", AngleConvention::kGrass);
    ADD_FAILURE() << "no InputError for a GRASS 0";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), "p.csv:3: " + std::string(kNoDirectionReason) + " in \"1,0, 0 \"");
  }
}

TEST(FlowAngles, EveryConventionIsNamedAndParsedBack) {
  for (const AngleConvention convention : {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth,
                                           AngleConvention::kD8, AngleConvention::kGrass, AngleConvention::kTaudem}) {
    EXPECT_EQ(parseAngleConvention(angleConventionName(convention)), convention);
  }
  EXPECT_EQ(angleConventionName(AngleConvention::kGrass), "grass");
  EXPECT_EQ(angleConventionName(AngleConvention::kTaudem), "taudem");
  EXPECT_FALSE(parseAngleConvention("TauDEM"));
}

}  // namespace
}  // namespace quorvane
