// The map command's work behind the seam: the grid read, the picture drawn.
#include "map/draw_map.hpp"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "map/map_scene.hpp"
#include "map/map_writer.hpp"
#include "results/output_target.hpp"
#include "results/unreached_sources.hpp"
#include "run/grid_input.hpp"
#include "run/memory_need.hpp"
#include "run/read_cells.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

namespace {

// The grid endpoints are read on, with its cells laid out only when some
// endpoint is given as map coordinates or a file: a cell given as text needs
// no look at the grid.
class EndpointReader {
 public:
  EndpointReader(const MapRequest& request, const GridInput& input)
      : request_(request),
        grid_(needsGridCells(request) ? std::optional<DenseGrid>(std::in_place, input.points) : std::nullopt),
        onGrid_{input.geo, grid_ ? grid_->values() : std::span<const std::int32_t>(), input.points.placement} {}

  std::vector<ListedCell> read(const std::string& given, const char* option) const {
    return readCells(PointsGiven{given, option, request_.coords, ""}, onGrid_);
  }
  std::vector<ListedCell> readAll(const std::vector<std::string>& given, const char* option) const {
    std::vector<ListedCell> cells;
    for (const std::string& one : given) {
      std::vector<ListedCell> more = read(one, option);
      cells.insert(cells.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return cells;
  }

 private:
  static bool needsGridCells(const MapRequest& request) {
    const auto needs = [&](const std::string& given) { return !given.empty() && !isCellText(given, request.coords); };
    return needs(request.from) || needs(request.to) || std::ranges::any_of(request.escapeTo, needs) ||
           std::ranges::any_of(request.escapeFrom, needs);
  }

  const MapRequest& request_;
  std::optional<DenseGrid> grid_;
  PointsGrid onGrid_;
};

// The picture's source and target as cells, for the scene to check.
struct MapEnds {
  std::optional<Point> from;
  std::optional<Point> to;
  std::vector<ListedCell> listed;  // each as read, with its name
};

MapEnds mapEnds(const MapRequest& request, const GridInput& input) {
  const EndpointReader reader(request, input);
  MapEnds ends;
  for (int end = 0; end < 2; ++end) {
    const std::string& given = end == 0 ? request.from : request.to;
    const char* option = end == 0 ? "--from" : "--to";
    if (given.empty()) continue;
    std::vector<ListedCell> cells = reader.read(given, option);
    (end == 0 ? ends.from : ends.to) = soleEndpoint(cells, given, option);
    ends.listed.push_back(std::move(cells.front()));
  }
  return ends;
}

// The names the marked points' lists give them, when the look asks for
// them; throws InputError when not one has a name.
std::vector<PointLabel> labelsOf(const MapLook& look, const std::vector<const std::vector<ListedCell>*>& lists) {
  std::vector<PointLabel> labels;
  if (!look.labels) return labels;
  for (const std::vector<ListedCell>* list : lists) {
    for (const ListedCell& listed : *list) {
      if (!listed.name.empty()) labels.push_back(PointLabel{listed.cell, listed.name});
    }
  }
  if (labels.empty()) {
    throw InputError(
        "--labels: no marked point has a name (a name column of a list of points, or a name field of "
        "a layer)");
  }
  return labels;
}

// The labels a caller gave the escape picture's starts and targets, in
// place of their names (MapRequest::startLabels, targetLabels).
std::vector<PointLabel> givenLabels(const MapRequest& request, const EscapeQuestion& question) {
  std::vector<PointLabel> labels;
  const auto add = [&](const std::vector<ListedCell>& cells, const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < cells.size() && k < texts.size(); ++k) {
      if (!texts[k].empty()) labels.push_back(PointLabel{cells[k].cell, texts[k]});
    }
  };
  add(question.targets, request.targetLabels);
  add(question.starts, request.startLabels);
  return labels;
}

// The picture of `scene`, written to its file or handed back.
void deliver(MapScene& scene, const MapRequest& request, MapFormat format) {
  if (request.picture != nullptr) {
    *request.picture = mapPicture(scene, format, request.outputPath);
  } else {
    writeMapFile(scene, request.outputPath, format);
  }
}

// The escape picture's targets and starts, for the scene to check.
EscapeQuestion escapeQuestion(const MapRequest& request, const GridInput& input) {
  const EndpointReader reader(request, input);
  return EscapeQuestion{reader.readAll(request.escapeTo, "--escape-to"), reader.readAll(request.escapeFrom, "--from"),
                        request.escapewayPairs};
}

// One note for each start the scene found no route from.
void noteStranded(const MapScene& scene, const EscapeQuestion& question, std::ostream& notes) {
  std::size_t stranded = 0;
  for (std::size_t k = 0; k < question.starts.size(); ++k) {
    if (!scene.escapeRoutes()[k].cells.empty()) continue;
    const ListedCell& start = question.starts[k];
    notes << "quorvane: note: no target can be reached from " << pointText(start.cell)
          << (start.where.empty() ? "" : " (" + escapedText(start.where) + ")") << "; no route is drawn for it\n";
    ++stranded;
  }
  notes << unreachedNote(stranded, question.starts.size(), "starts");
}

// Where a raster lies on the map, when that is more than its cell indices say
// (a placement or coordinate system of its own): the axes then count map units.
std::optional<GeoReference> mapPlacementOf(const GridInput& input) {
  if (!input.fromRaster) return std::nullopt;
  const bool ownPlacement = input.geo.transform != pixelGeoReference(input.geo.width, input.geo.height).transform;
  if (!ownPlacement && input.geo.projectionWkt.empty()) return std::nullopt;
  return input.geo;
}

}  // namespace

void drawMap(const MapRequest& request) {
  const std::optional<MapFormat> format = mapFormatOf(request.outputPath);
  if (!format) throw OutputError(quotedName(request.outputPath) + " must end in .png or .svg");
  std::vector<std::string> inputs{request.pointsPath, request.reading.frictionPath, request.from, request.to};
  inputs.insert(inputs.end(), request.reading.barrierPaths.begin(), request.reading.barrierPaths.end());
  inputs.insert(inputs.end(), request.escapeTo.begin(), request.escapeTo.end());
  inputs.insert(inputs.end(), request.escapeFrom.begin(), request.escapeFrom.end());
  std::optional<OutputGuard> guard;
  if (request.picture == nullptr) guard.emplace(std::vector<NamedOutput>{{request.outputPath, "picture"}}, inputs);
  const GridInput input = readGridInput(request.pointsPath, nullptr, request.reading);
  // Costs in the run's units: seconds on a timed run, map units under a
  // cell size, else cells.
  const double unit = request.reading.timed
                          ? costUnitOf(request.reading, input.fromRaster ? &input.geo : nullptr, request.pointsPath)
                          : request.reading.costUnit();
  const GridSize size = gridSizeOf(input.points);
  const bool escape = !request.escapeTo.empty();
  const PictureShape picture{size, !request.from.empty(), request.reading.mayHaveFriction(), input.fromRaster};
  const std::uint64_t pairsNeed = request.escapewayPairs ? DisjointRoutes::bytesFor(size.cells()) : 0;
  const std::uint64_t need = escape ? escapePictureNeed(size) + pairsNeed : pictureNeed(picture);
  requireMemory(need, heldBytes(size, {.gis = input.fromRaster}), size, request.pointsPath);
  try {
    if (escape) {
      const EscapeQuestion question = escapeQuestion(request, input);
      const bool given = !request.startLabels.empty() || !request.targetLabels.empty();
      std::vector<PointLabel> labels = given && request.look.labels
                                           ? givenLabels(request, question)
                                           : labelsOf(request.look, {&question.targets, &question.starts});
      MapScene scene(input.points, request.pointsPath, question, request.reading.prices, mapPlacementOf(input), unit);
      scene.setLook(request.look, std::move(labels));
      if (request.notes != nullptr) noteStranded(scene, question, *request.notes);
      deliver(scene, request, *format);
      return;
    }
    const MapEnds ends = mapEnds(request, input);
    std::vector<PointLabel> labels = labelsOf(request.look, {&ends.listed});
    MapScene scene(input.points, request.pointsPath, ends.from, ends.to, request.reading.prices, mapPlacementOf(input),
                   unit);
    scene.setLook(request.look, std::move(labels));
    deliver(scene, request, *format);
  } catch (const std::bad_alloc&) {
    throw InputError(outOfMemoryMessage(need, size, request.pointsPath) + ", and this process could not get it");
  }
}

}  // namespace quorvane
