// Pictures written to PNG and SVG and read back: size, the colours where they
// matter, y upward, the route, the outside marker, large grids, SVG structure.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "map/cell_layer.hpp"
#include "map/colour_scale.hpp"
#include "map/layout.hpp"
#include "map/legend.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "map/palette.hpp"
#include "map_fixture.hpp"
#include "picture_reader.hpp"
#include "support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::describe;
using testing::eightBit;
using testing::kFixture;
using testing::near;
using testing::Picture;
using testing::Rgb8;
using testing::TempDir;

MapScene fixtureScene(std::optional<Point> from, std::optional<Point> to = std::nullopt) {
  return MapScene(parsePointsText(kFixture, "fixture.csv"), "fixture.csv", from, to, StepPrices());
}

std::string writePng(const TempDir& dir, const MapScene& scene, const std::string& name) {
  const std::string path = dir.file(name);
  writeMapFile(scene, path, MapFormat::kPng);
  return path;
}

#define EXPECT_COLOUR(actual, expected) \
  EXPECT_TRUE(near((actual), (expected))) << "got " << describe(actual) << ", expected " << describe(expected)

TEST(Picture, CellsAreColouredByKindAndCost) {
  const TempDir dir;
  const MapScene scene = fixtureScene(Point{0, 0});
  const Picture picture(writePng(dir, scene, "costs.png"));
  const MapLayout layout(scene.shape());
  EXPECT_EQ(picture.width(), layout.imageWidth());
  EXPECT_EQ(picture.height(), layout.imageHeight());
  const LogCostScale scale(scene.maxCost());

  const auto cellColour = [&](Point p) { return picture.dominant(layout.cellBox(p)); };
  EXPECT_COLOUR(cellColour({2, 2}), eightBit(palette::kBlocked));  // listed as blocked
  EXPECT_COLOUR(cellColour({5, 0}), eightBit(palette::kBlocked));  // not listed
  EXPECT_COLOUR(cellColour({0, 0}), eightBit(viridis(0.0)));       // the source
  EXPECT_COLOUR(cellColour({5, 3}), eightBit(viridis(1.0)));       // the dearest cell
  EXPECT_COLOUR(cellColour({3, 0}), eightBit(viridis(scale.position(3.0))));
  EXPECT_COLOUR(cellColour({0, 3}), eightBit(palette::kUnreachable));
  // Blocked cells have no arrow: their centre is rock too.
  EXPECT_COLOUR(picture.at(layout.cellBox({2, 2}).centre()), eightBit(palette::kBlocked));
}

TEST(Picture, WithoutASourceOpenCellsAreLightAndNothingIsHatched) {
  const TempDir dir;
  const MapScene scene = fixtureScene(std::nullopt);
  const Picture picture(writePng(dir, scene, "plain.png"));
  const MapLayout layout(scene.shape());
  EXPECT_COLOUR(picture.dominant(layout.cellBox({0, 3})), eightBit(palette::kOpen));
  EXPECT_COLOUR(picture.dominant(layout.cellBox({0, 0})), eightBit(palette::kOpen));
  EXPECT_COLOUR(picture.dominant(layout.cellBox({1, 3})), eightBit(palette::kBlocked));
}

TEST(Picture, YGrowsUpwardFromTheBottomRow) {
  // Read straight from the corners of the grid box, not through cellBox, so
  // a flipped cellBox cannot hide behind itself.
  const TempDir dir;
  const MapScene scene = fixtureScene(Point{0, 0});
  const Picture picture(writePng(dir, scene, "flip.png"));
  const MapLayout layout(scene.shape());
  const PixelBox& grid = layout.grid();
  const double quarter = layout.cellSize() / 2;
  const auto corner = [&](double left, double top) { return picture.dominant(PixelBox{left, top, quarter, quarter}); };
  // (0,3), unreachable, is top left; (5,0), rock, bottom right; (5,3), the
  // dearest cell, top right.
  EXPECT_COLOUR(corner(grid.left, grid.top), eightBit(palette::kUnreachable));
  EXPECT_COLOUR(corner(grid.right() - quarter, grid.bottom() - quarter), eightBit(palette::kBlocked));
  EXPECT_COLOUR(corner(grid.right() - quarter, grid.top), eightBit(viridis(1.0)));
}

TEST(Picture, RouteIsDrawnOverItsCellsAndNowhereElse) {
  const TempDir dir;
  const MapScene withRoute = fixtureScene(Point{0, 0}, Point{5, 3});
  const MapScene withoutRoute = fixtureScene(Point{0, 0});
  const Picture routed(writePng(dir, withRoute, "route.png"));
  const Picture plain(writePng(dir, withoutRoute, "costs.png"));
  const MapLayout layout(withRoute.shape());
  ASSERT_EQ(routed.width(), plain.width());
  ASSERT_EQ(routed.height(), plain.height());

  const std::vector<Point>& path = withRoute.route()->path;
  ASSERT_EQ(path.size(), 7u);
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const PixelPoint centre = layout.cellBox(path[i]).centre();
    EXPECT_COLOUR(routed.at(centre), eightBit(palette::kRoute));
    EXPECT_FALSE(routed.at(centre) == plain.at(centre));
  }
  // Cells two or more cells from every route cell are untouched.
  const DenseGrid& grid = withRoute.grid();
  int farCells = 0;
  for (std::size_t index = 0; index < grid.cellCount(); ++index) {
    const Point p = grid.pointAt(index);
    const bool far = std::all_of(path.begin(), path.end(),
                                 [p](Point q) { return std::max(std::abs(p.x - q.x), std::abs(p.y - q.y)) >= 2; });
    if (!far) continue;
    ++farCells;
    EXPECT_TRUE(routed.sameAs(plain, layout.cellBox(p))) << p.x << "," << p.y;
  }
  EXPECT_GE(farCells, 3);
}

TEST(Picture, OutsidePointIsMarkedInTheStripBesideItsRow) {
  const TempDir dir;
  const MapScene scene = fixtureScene(std::nullopt);
  const Picture picture(writePng(dir, scene, "outside.png"));
  const MapLayout layout(scene.shape());
  const PixelPoint marker = layout.anchorOf(Point{-1, 0});
  EXPECT_LT(marker.x, layout.grid().left);
  EXPECT_COLOUR(picture.at(marker), eightBit(palette::kOutsideMarker));
  // The strip beside a row with no outside point is bare.
  const PixelPoint bare{marker.x, layout.cellBox(Point{0, 2}).centre().y};
  EXPECT_FALSE(near(picture.at(bare), eightBit(palette::kOutsideMarker)));
}

TEST(Picture, LargeGridShrinksToTheSideLimitAndKeepsThinDrifts) {
  // 4100 columns by 7 rows: well under a pixel each. One open column in the
  // middle must still show as a pixel column lighter than the rock around it.
  std::string text = "x,y,t\n";
  for (const char* y : {"0", "1", "2", "3", "4", "5", "6"}) text += std::string("2050,") + y + ",90\n";
  text += "4099,0,0\n";
  const MapScene scene(parsePointsText(text, "wide.csv"), "wide.csv", std::nullopt, std::nullopt, StepPrices());
  const TempDir dir;
  const Picture picture(writePng(dir, scene, "wide.png"));
  const MapLayout layout(scene.shape());
  ASSERT_LT(layout.cellSize(), 1.0);
  EXPECT_EQ(picture.width(), layout.imageWidth());
  EXPECT_LE(picture.width(), MapLayout::kMaxImageSide);

  const PixelBox& grid = layout.grid();
  const int y = static_cast<int>(grid.top + grid.height / 2);
  const int drift = static_cast<int>(grid.left + 2050 * layout.cellSize());
  const Rgb8 rock = eightBit(palette::kBlocked);
  EXPECT_GT(picture.at(drift, y).r, rock.r + 20);
  EXPECT_COLOUR(picture.at(drift - 20, y), rock);
  EXPECT_COLOUR(picture.at(drift + 20, y), rock);
  // Every pixel of the grid shows some cell: nothing darker than rock.
  ASSERT_GE(grid.height, 2.0);
  for (int py = static_cast<int>(grid.top); py < static_cast<int>(grid.bottom()); ++py) {
    for (int px = static_cast<int>(grid.left); px < static_cast<int>(grid.right()); ++px) {
      ASSERT_GE(picture.at(px, py).r, rock.r - 1) << px << "," << py;
    }
  }
}

TEST(Picture, LegendFitsItsBoxWhenItHasEverything) {
  const std::string text = std::string(kFixture) + "3,-2,90\n";
  const PointsFile points = parsePointsText(text, "full.csv");
  // A route; and escape routes, with a start that reaches no target.
  const MapScene route(points, "full.csv", Point{0, 0}, Point{5, 3}, StepPrices());
  const MapScene escape(points, "full.csv",
                        EscapeQuestion{{{{0, 0}, ""}, {{5, 3}, ""}}, {{{3, 0}, ""}, {{4, 2}, ""}, {{0, 3}, ""}}},
                        StepPrices());
  for (const MapScene* scene : {&route, &escape}) {
    const MapLayout layout(scene->shape());
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.imageWidth(), layout.imageHeight());
    cairo_t* cr = cairo_create(surface);
    const double bottom = paintLegend(cr, *scene, layout, LogCostScale(scene->maxCost()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_LE(bottom, layout.legend().bottom());
  }
}

// The value before " = " in a compass label, the degree sign dropped and
// U+2212 read as a minus.
double labelValue(const std::string& text) {
  const std::string_view minus = "\u2212";
  const bool negative = text.rfind(minus, 0) == 0;
  const std::size_t start = negative ? minus.size() : 0;
  const double magnitude = std::stod(text.substr(start, text.find_first_of(" \xc2", start) - start));
  return negative ? -magnitude : magnitude;
}

TEST(Picture, TheLegendsCompassSpeaksTheConventionTheGridWasReadIn) {
  // Each label's value, read in its convention, points the way the label says.
  for (const AngleConvention angles : {AngleConvention::kPlain, AngleConvention::kMath, AngleConvention::kAzimuth,
                                       AngleConvention::kD8, AngleConvention::kGrass, AngleConvention::kTaudem}) {
    const CompassLabels labels = compassLabels(angles);
    const std::string name(angleConventionName(angles));
    const auto flowOf = [&](const std::string& label) {
      const double value = labelValue(label);
      return angles == AngleConvention::kPlain ? static_cast<std::int32_t>(value) : foldedFlowOf(value, angles);
    };
    EXPECT_EQ(labels.right.substr(labels.right.find(" = ")), " = +x") << name;
    EXPECT_EQ(labels.up.substr(labels.up.find(" = ")), " = +y") << name;
    EXPECT_EQ(flowOf(labels.right), 0) << name << ": " << labels.right;
    EXPECT_EQ(flowOf(labels.up), 90) << name << ": " << labels.up;
    const std::string westPart = labels.rest.substr(0, labels.rest.find(','));
    const std::string southPart = labels.rest.substr(labels.rest.find(",  ") + 3);
    EXPECT_EQ(westPart.substr(westPart.find(" = ")), " = \u2212x") << name;
    EXPECT_EQ(southPart.substr(southPart.find(" = ")), " = \u2212y") << name;
    EXPECT_EQ(flowOf(westPart), 180) << name << ": " << labels.rest;
    EXPECT_EQ(flowOf(southPart), -90) << name << ": " << labels.rest;
  }
  EXPECT_EQ(compassLabels(AngleConvention::kPlain).heading, "Flow angle t");
  // The scene keeps the convention its points were read in, for the legend.
  const MapScene grass(parsePointsText("x,y,t\n0,0,8\n1,0,-8\n", "g.csv", AngleConvention::kGrass), "g.csv",
                       Point{0, 0}, std::nullopt, StepPrices());
  EXPECT_EQ(grass.angles(), AngleConvention::kGrass);
  EXPECT_EQ(fixtureScene(std::nullopt).angles(), AngleConvention::kPlain);
}

// Checks that the text is one element whose start and end tags pair up; skips
// the XML declaration and comments. Returns the root element's name, or "" if
// the tags do not balance.
std::string balancedRoot(const std::string& xml) {
  std::vector<std::string> open;
  std::string root;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
    if (xml.compare(at, 4, "<!--") == 0) {
      at = xml.find("-->", at);
      if (at == std::string::npos) return "";
      continue;
    }
    // The tag ends at the first '>' outside a quoted attribute value.
    std::size_t end = at + 1;
    char quote = 0;
    for (; end < xml.size(); ++end) {
      if (quote != 0) {
        if (xml[end] == quote) quote = 0;
      } else if (xml[end] == '"' || xml[end] == '\'') {
        quote = xml[end];
      } else if (xml[end] == '>') {
        break;
      }
    }
    if (end >= xml.size()) return "";
    const std::string tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.starts_with('?') || tag.starts_with('!')) continue;
    const std::string name =
        tag.substr(tag.starts_with('/') ? 1 : 0, tag.find_first_of(" \t\r\n/", 1) - (tag.starts_with('/') ? 1 : 0));
    if (tag.starts_with('/')) {
      if (open.empty() || open.back() != name) return "";
      open.pop_back();
    } else if (!tag.ends_with('/')) {
      if (open.empty() && !root.empty()) return "";  // a second root
      if (open.empty()) root = name;
      open.push_back(name);
    } else if (open.empty()) {
      return "";
    }
  }
  return open.empty() ? root : "";
}

TEST(Picture, SvgIsOneWellFormedSvgElementOfThePicturesSize) {
  const TempDir dir;
  const MapScene scene = fixtureScene(Point{0, 0}, Point{5, 3});
  const std::string path = dir.file("route.svg");
  writeMapFile(scene, path, MapFormat::kSvg);
  const std::string svg = testing::readFile(path);
  ASSERT_TRUE(svg.starts_with("<?xml"));
  EXPECT_EQ(balancedRoot(svg), "svg");
  const MapLayout layout(scene.shape());
  std::ostringstream viewBox;
  viewBox << "viewBox=\"0 0 " << layout.imageWidth() << ' ' << layout.imageHeight() << '"';
  EXPECT_NE(svg.find(viewBox.str()), std::string::npos);
}

// The text of each <text> element of `svg`, its entities read back.
std::vector<std::string> textElements(const std::string& svg) {
  std::vector<std::string> texts;
  for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    const std::size_t start = svg.find('>', at) + 1;
    const std::size_t end = svg.find("</text>", start);
    std::string text = svg.substr(start, end - start);
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
      for (std::size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e + 1)) {
        text.replace(e, std::string(entity).size(), c);
      }
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(Picture, TheTitleAndTheNamesAreTextInTheSvg) {
  const TempDir dir;
  MapScene scene = fixtureScene(Point{0, 0}, Point{5, 3});
  scene.setLook(MapLook{.title = "Drift <7> & \"east\"", .labels = true},
                {PointLabel{{0, 0}, "Face A"}, PointLabel{{5, 3}, "Shaft\x01"}});
  const std::string path = dir.file("titled.svg");
  writeMapFile(scene, path, MapFormat::kSvg);
  const std::string svg = testing::readFile(path);
  EXPECT_EQ(balancedRoot(svg), "svg");
  const std::vector<std::string> texts = textElements(svg);
  EXPECT_EQ(texts, (std::vector<std::string>{"Face A", "Shaft?", "Drift <7> & \"east\""}));
  // A picture without them keeps all its text as Cairo draws it.
  writeMapFile(fixtureScene(Point{0, 0}, Point{5, 3}), path, MapFormat::kSvg);
  EXPECT_TRUE(textElements(testing::readFile(path)).empty());
}

TEST(Picture, TheSvgCheckCatchesBrokenDocuments) {
  EXPECT_EQ(balancedRoot("<?xml?><svg a=\"x>y\"><g><path/></g></svg>"), "svg");
  EXPECT_EQ(balancedRoot("<svg><g></svg>"), "");
  EXPECT_EQ(balancedRoot("<svg><g></g>"), "");
  EXPECT_EQ(balancedRoot("<svg></svg><svg></svg>"), "");
  EXPECT_EQ(balancedRoot("<svg><g"), "");
}

}  // namespace
}  // namespace quorvane
