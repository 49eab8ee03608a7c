// The two map-point readers: a small CSV scanner that keeps line numbers, and
// the first layer of a GDAL vector file.
#include "gis/map_points.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "gis/gdal_session.hpp"
#include "grid/file_reader.hpp"
#include "grid/input_error.hpp"

namespace quorvane {
namespace {

bool endsWithCsv(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".csv";
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits one line into fields: commas separate them except inside double
// quotes, and the quotes themselves are dropped. A doubled quote inside quotes
// closes and reopens them, which splits the line the same way; only the X and
// Y fields are kept, and those hold numbers, never quotes.
std::vector<std::string> splitCsvLine(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) field = std::string(trimmed(field));
  return fields;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char l, unsigned char r) {
           return std::tolower(l) == std::tolower(r);
         });
}

std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, std::string_view name) {
  const auto found =
      std::find_if(header.begin(), header.end(), [&](const std::string& h) { return sameName(h, name); });
  if (found == header.end()) return std::nullopt;
  return static_cast<std::size_t>(found - header.begin());
}

std::optional<double> finiteNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string readWholeText(const std::string& path) {
  errno = 0;
  ReadFile file = openForReading(path);
  if (!file) {
    const int error = errno;
    throw InputError("cannot open points file \"" + path +
                     "\": " + (error != 0 ? std::strerror(error) : "unknown error"));
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) throw InputError("cannot read points file \"" + path + "\"");
  return text;
}

std::vector<MapPoint> readCsvMapPoints(const std::string& path) {
  const std::string whole = readWholeText(path);
  std::string_view text = whole;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::vector<MapPoint> points;
  std::optional<std::size_t> xColumn;
  std::optional<std::size_t> yColumn;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNumber;
    if (lineNumber == 1) {
      const std::vector<std::string> header = splitCsvLine(line);
      xColumn = columnNamed(header, "X");
      yColumn = columnNamed(header, "Y");
      if (!xColumn || !yColumn) {
        throw InputError(path + ": the header line names no " + (xColumn ? "Y" : "X") + " column");
      }
      continue;
    }
    if (trimmed(line).empty()) continue;
    const std::string label = path + ":" + std::to_string(lineNumber);
    const std::vector<std::string> fields = splitCsvLine(line);
    double xy[2] = {0, 0};
    const std::size_t columns[2] = {*xColumn, *yColumn};
    for (int axis = 0; axis < 2; ++axis) {
      const char* name = axis == 0 ? "X" : "Y";
      if (columns[axis] >= fields.size()) throw InputError(label + ": no " + name + " value");
      const std::optional<double> value = finiteNumber(fields[columns[axis]]);
      if (!value) throw InputError(label + ": " + name + " is not a number: \"" + fields[columns[axis]] + "\"");
      xy[axis] = *value;
    }
    points.push_back(MapPoint{MapXY{xy[0], xy[1]}, label});
  }
  if (!xColumn) throw InputError(path + ": the file is empty; expected a header line naming X and Y");
  return points;
}

// The position of a point feature, or nullopt for any other geometry.
std::optional<MapXY> pointOf(OGRGeometryH geometry) {
  if (geometry == nullptr || OGR_G_IsEmpty(geometry)) return std::nullopt;
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
  if (type == wkbMultiPoint && OGR_G_GetGeometryCount(geometry) == 1) return pointOf(OGR_G_GetGeometryRef(geometry, 0));
  if (type != wkbPoint) return std::nullopt;
  return MapXY{OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0)};
}

std::vector<MapPoint> readVectorMapPoints(const std::string& path) {
  useGdal();
  const GdalErrorTrap quiet;
  const GdalDataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr) {
    throw InputError("cannot read points \"" + path +
                     "\": " + GdalErrorTrap::lastMessage("not a vector file that GDAL can read"));
  }
  if (GDALDatasetGetLayerCount(dataset.get()) < 1) throw InputError("\"" + path + "\" holds no layer of points");
  const OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
  OGR_L_ResetReading(layer);
  std::vector<MapPoint> points;
  std::int64_t ordinal = 0;
  while (const OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
    const GIntBig id = OGR_F_GetFID(feature.get());
    const std::string label = path + " feature " + std::to_string(id == OGRNullFID ? ordinal : id);
    ++ordinal;
    const OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
    if (geometry == nullptr || OGR_G_IsEmpty(geometry)) throw InputError(label + " has no point geometry");
    const std::optional<MapXY> position = pointOf(geometry);
    if (!position) {
      throw InputError(label + " is a " + OGR_G_GetGeometryName(geometry) + ", not a single point");
    }
    if (!std::isfinite(position->x) || !std::isfinite(position->y)) {
      throw InputError(label + ": the point " + mapPointText(*position) + " is not a finite position");
    }
    points.push_back(MapPoint{*position, label});
  }
  return points;
}

}  // namespace

std::vector<MapPoint> readMapPoints(const std::string& path) {
  return endsWithCsv(path) ? readCsvMapPoints(path) : readVectorMapPoints(path);
}

}  // namespace quorvane
