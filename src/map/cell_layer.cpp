// Rasterising the cells, and hatching the unreachable ones.
#include "map/cell_layer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "map/drawing.hpp"
#include "map/palette.hpp"

namespace quorvane {
namespace {

// Hatching needs room for a few strokes per cell; on smaller cells the grey
// alone marks them.
constexpr double kMinHatchedCell = 4.0;
constexpr int kHatchPeriod = 6;

std::uint32_t packed(Rgb c) {
  const auto channel = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0));
  };
  return 0xff000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// The surface's pixels as whole rows of 32-bit native-endian ARGB words.
struct Raster {
  cairo_surface_t* surface;
  std::uint32_t* data;
  std::size_t wordsPerRow;

  std::uint32_t* row(std::size_t y) const { return data + y * wordsPerRow; }
};

Raster makeRaster(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::bad_alloc();
  }
  cairo_surface_flush(surface);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
  return Raster{surface, data, static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) / 4};
}

// One pixel or more per cell: each row of cells is coloured once, then copied
// to the pixel rows it covers.
void fillEnlarged(const Raster& raster, const MapScene& scene, const LogCostScale& scale, int cellSize) {
  const DenseGrid& grid = scene.grid();
  const std::size_t width = grid.width();
  const auto size = static_cast<std::size_t>(cellSize);
  std::vector<std::uint32_t> rowPixels(width * size);
  for (std::size_t fromTop = 0; fromTop < grid.height(); ++fromTop) {
    const std::size_t first = (grid.height() - 1 - fromTop) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t colour = packed(cellColour(scene, scale, first + x));
      std::fill_n(rowPixels.begin() + static_cast<std::ptrdiff_t>(x * size), size, colour);
    }
    for (std::size_t k = 0; k < size; ++k)
      std::copy(rowPixels.begin(), rowPixels.end(), raster.row(fromTop * size + k));
  }
}

// Fewer pixels than cells: each pixel shows the mean colour of the cells that
// fall in it, so a drift one cell wide still shows as a faint line. Rows of
// cells go top to bottom and land on pixel rows in order, so one row of sums
// is enough.
void fillReduced(const Raster& raster, const MapScene& scene, const LogCostScale& scale, double cellSize,
                 int pixelWidth) {
  const DenseGrid& grid = scene.grid();
  struct Sum {
    double r = 0, g = 0, b = 0;
    int count = 0;
  };
  std::vector<Sum> sums(static_cast<std::size_t>(pixelWidth));
  std::vector<std::size_t> pixelOfColumn(grid.width());
  for (std::size_t x = 0; x < grid.width(); ++x)
    pixelOfColumn[x] = static_cast<std::size_t>(static_cast<double>(x) * cellSize);

  const auto flush = [&](std::size_t pixelRow) {
    std::uint32_t* out = raster.row(pixelRow);
    for (std::size_t px = 0; px < sums.size(); ++px) {
      const Sum& s = sums[px];
      const double n = s.count > 0 ? s.count : 1;
      out[px] = packed(Rgb{s.r / n, s.g / n, s.b / n});
      sums[px] = Sum{};
    }
  };
  std::size_t currentRow = 0;
  for (std::size_t fromTop = 0; fromTop < grid.height(); ++fromTop) {
    const auto pixelRow = static_cast<std::size_t>(static_cast<double>(fromTop) * cellSize);
    if (pixelRow != currentRow) {
      flush(currentRow);
      currentRow = pixelRow;
    }
    const std::size_t first = (grid.height() - 1 - fromTop) * grid.width();
    for (std::size_t x = 0; x < grid.width(); ++x) {
      const Rgb c = cellColour(scene, scale, first + x);
      Sum& s = sums[pixelOfColumn[x]];
      s.r += c.r;
      s.g += c.g;
      s.b += c.b;
      ++s.count;
    }
  }
  flush(currentRow);
}

}  // namespace

cairo_pattern_t* makeUnreachableHatch() {
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchPeriod, kHatchPeriod);
  cairo_t* cr = cairo_create(tile);
  setColour(cr, palette::kUnreachableHatch);
  cairo_set_line_width(cr, 1.0);
  // One diagonal across the tile, continued past two corners so tiles join.
  cairo_move_to(cr, -1, kHatchPeriod + 1);
  cairo_line_to(cr, kHatchPeriod + 1, -1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  return pattern;
}

namespace {

void hatchUnreachable(cairo_t* cr, const MapScene& scene, const MapLayout& layout) {
  const DenseGrid& grid = scene.grid();
  bool any = false;
  for (std::size_t y = 0; y < grid.height(); ++y) {
    const std::size_t first = y * grid.width();
    for (std::size_t x = 0; x < grid.width();) {
      if (scene.kindOf(first + x) != CellKind::kUnreachable) {
        ++x;
        continue;
      }
      const std::size_t runStart = x;
      while (x < grid.width() && scene.kindOf(first + x) == CellKind::kUnreachable) ++x;
      const PixelBox box = layout.cellBox(Point{static_cast<std::int32_t>(runStart), static_cast<std::int32_t>(y)});
      cairo_rectangle(cr, box.left, box.top, static_cast<double>(x - runStart) * layout.cellSize(), box.height);
      any = true;
    }
  }
  if (!any) return;
  cairo_pattern_t* hatch = makeUnreachableHatch();
  cairo_set_source(cr, hatch);
  cairo_fill(cr);
  cairo_pattern_destroy(hatch);
}

}  // namespace

Rgb cellColour(const MapScene& scene, const LogCostScale& scale, std::size_t cell) {
  switch (scene.kindOf(cell)) {
    case CellKind::kBlocked:
      return palette::kBlocked;
    case CellKind::kOpen:
      return palette::kOpen;
    case CellKind::kUnreachable:
      return palette::kUnreachable;
    case CellKind::kReached:
      break;
  }
  if (scene.isHighlighted(cell)) return palette::kHighlight;
  return viridis(scale.position(scene.costOf(cell)));
}

void paintCells(cairo_t* cr, const MapScene& scene, const MapLayout& layout, const LogCostScale& scale) {
  const PixelBox& box = layout.grid();
  const int width = static_cast<int>(box.width);
  const int height = static_cast<int>(box.height);
  const Raster raster = makeRaster(width, height);
  if (layout.cellSize() >= 1.0) {
    fillEnlarged(raster, scene, scale, static_cast<int>(layout.cellSize()));
  } else {
    fillReduced(raster, scene, scale, layout.cellSize(), width);
  }
  cairo_surface_mark_dirty(raster.surface);
  cairo_set_source_surface(cr, raster.surface, box.left, box.top);
  cairo_paint(cr);
  cairo_surface_destroy(raster.surface);

  if (scene.hasCosts() && layout.cellSize() >= kMinHatchedCell) hatchUnreachable(cr, scene, layout);
}

}  // namespace quorvane
