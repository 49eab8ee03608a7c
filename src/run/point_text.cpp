// Reading a point given as text.
#include "run/point_text.hpp"

#include <charconv>

#include "gis/map_points_csv.hpp"

namespace quorvane {

std::optional<Point> parseCellText(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  Point p;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto x = std::from_chars(begin, begin + comma, p.x);
  const auto y = std::from_chars(begin + comma + 1, end, p.y);
  // Each number must end exactly where its field does: "1.5,2" stops at the point and "1,2,3" at
  // the second comma, so both give nullopt, as do an empty field and a number out of range.
  if (x.ec != std::errc() || x.ptr != begin + comma || y.ec != std::errc() || y.ptr != end) return std::nullopt;
  return p;
}

bool looksLikePointText(const std::string& given) {
  return parseCellText(given).has_value() || parseMapPointText(given).has_value();
}

bool isCellText(const std::string& given, PointForm form) {
  // The form decides first: under kMap even "3,4" gives false, being map coordinates there.
  return form == PointForm::kCells && parseCellText(given).has_value();
}

}  // namespace quorvane
