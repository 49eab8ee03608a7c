// Resolving listed points to open points.
#include "run/question.hpp"

#include <unordered_map>

#include "grid/cell.hpp"
#include "run/listed_cells.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

// Builds a list of indices into grid.openPoints(). Without a list path it is simply 0, 1, 2 and so
// on; otherwise the listed cells are read, then looked up one by one in a hash map from point to
// index. The first cell not found throws, so a partial list is never returned. hashOfIndices
// condenses such a list to one number.
std::vector<std::size_t> resolvePointList(const std::string& listPath, const DenseGrid& grid, const GeoReference& geo,
                                          const std::string& pointsPath, const std::atomic<bool>* stop) {
  const std::vector<Point>& open = grid.openPoints();
  std::vector<std::size_t> indices;
  if (listPath.empty()) {
    indices.resize(open.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
  }
  const std::vector<ListedCell> listed = readListedCells(listPath, geo, grid.values(), stop);
  std::unordered_map<Point, std::size_t, PointMixHash> indexOf;
  indexOf.reserve(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) indexOf.try_emplace(open[i], i);
  indices.reserve(listed.size());
  for (const ListedCell& point : listed) {
    const auto found = indexOf.find(point.cell);
    if (found == indexOf.end()) {
      const Point p = point.cell;
      // grid.inside comes first so that the lookup in values runs only for a cell of the grid.
      const bool blocked = grid.inside(p) && grid.values()[grid.indexOf(p)] == kBlockedCell;
      throw InputError(point.where + ": " + pointText(p) +
                       (blocked ? " is a blocked cell of " : " is not a point of ") + quotedName(pointsPath));
    }
    indices.push_back(found->second);
  }
  return indices;
}

std::uint64_t hashOfIndices(const std::vector<std::size_t>& indices) {
  Fnv1a hash;
  // The indices go in one after another, so their order counts as well as their values.
  for (const std::size_t index : indices) hash.addBytesOf(index);
  return hash.value();
}

}  // namespace quorvane
