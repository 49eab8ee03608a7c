// Resolving listed points to open points.
#include "run/question.hpp"

#include "grid/open_points.hpp"
#include "run/read_cells.hpp"
#include "system/error_types.hpp"
#include "system/fnv_hash.hpp"

namespace quorvane {

// Turns a list file, or an empty path, into positions in the grid's numbering of open points, and
// hashes such a list. With openIn left empty, readCells passes cell indices on unchecked, so the
// lookup in the open-point index is what refuses a blocked or outside cell.
std::vector<std::size_t> resolvePointList(const std::string& listPath, const DenseGrid& grid, const GeoReference& geo,
                                          const std::string& pointsPath, const std::atomic<bool>* stop) {
  std::vector<std::size_t> indices;
  if (listPath.empty()) {
    indices.resize(grid.openPoints().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
  }
  const std::vector<ListedCell> listed = readCells(PointsGiven{listPath, "", PointForm::kCells, ""},
                                                   PointsGrid{geo, grid.values(), grid.cells().placement}, stop);
  const OpenPointIndex openIndex(grid);
  indices.reserve(listed.size());
  for (const ListedCell& point : listed) {
    try {
      indices.push_back(openIndex.require(point.cell, grid, pointsPath));
    } catch (const InputError& error) {
      // The lookup is not told where the point was listed, so its place goes in front, as in
      // "list.csv:4: ".
      throw InputError(point.where + ": " + error.what());
    }
  }
  return indices;
}

std::uint64_t hashOfIndices(const std::vector<std::size_t>& indices) {
  Fnv1a hash;
  for (const std::size_t index : indices) hash.addBytesOf(index);
  return hash.value();
}

}  // namespace quorvane
