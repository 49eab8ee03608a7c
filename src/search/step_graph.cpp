// Numbering the open cells and packing their moves, in two linear passes over
// the rectangle.
#include "search/step_graph.hpp"

#include "grid/grid.hpp"
#include "search/astar.hpp"
#include "search/step_cost.hpp"

namespace quorvane {
namespace {

std::array<double, 8> buildPrices() {
  std::array<double, 8> prices{};
  for (std::uint8_t c = 0; c < 3; ++c) {
    prices[2 * c] = stepCostOf(static_cast<StepClass>(c), false);
    prices[2 * c + 1] = stepCostOf(static_cast<StepClass>(c), true);
  }
  return prices;
}

}  // namespace

const std::array<double, 8> StepGraph::kPrice = buildPrices();

StepGraph::StepGraph(const DenseGrid& grid) : nodeOfCell_(grid.cellCount(), kNoNode) {
  const auto values = grid.values();
  for (std::size_t cell = 0; cell < values.size(); ++cell) {
    if (values[cell] == kBlockedCell) continue;
    nodeOfCell_[cell] = static_cast<Node>(cellOfNode_.size());
    cellOfNode_.push_back(static_cast<std::uint32_t>(cell));
  }

  firstMove_.reserve(cellOfNode_.size() + 1);
  firstMove_.push_back(0);
  const std::int64_t maxX = grid.maxX();
  const std::int64_t maxY = grid.maxY();
  for (const std::uint32_t cell : cellOfNode_) {
    const Point here = grid.pointAt(cell);
    const std::int32_t flow = values[cell];
    for (const Point offset : kNeighbourOffsets) {
      const std::int64_t nx = std::int64_t{here.x} + offset.x;
      const std::int64_t ny = std::int64_t{here.y} + offset.y;
      if (nx < 0 || ny < 0 || nx > maxX || ny > maxY) continue;
      const Node target = nodeOfCell_[grid.indexOf(Point{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)})];
      if (target == kNoNode) continue;
      const bool diagonal = offset.x != 0 && offset.y != 0;
      const auto price = static_cast<PackedMove>(classifyStep(offset.x, offset.y, flow)) * 2 + (diagonal ? 1 : 0);
      moves_.push_back(target | (price << kPriceShift));
    }
    firstMove_.push_back(static_cast<std::uint32_t>(moves_.size()));
  }
  dropDominatedMoves();
}

void StepGraph::dropDominatedMoves() {
  std::vector<std::uint32_t> firstKept;
  std::vector<PackedMove> kept;
  firstKept.reserve(firstMove_.size());
  kept.reserve(moves_.size());
  firstKept.push_back(0);
  for (Node node = 0; node < nodeCount(); ++node) {
    for (const PackedMove move : movesFrom(node)) {
      if (!hasCheaperDetour(node, move)) kept.push_back(move);
    }
    firstKept.push_back(static_cast<std::uint32_t>(kept.size()));
  }
  firstMove_ = std::move(firstKept);
  moves_ = std::move(kept);
}

bool StepGraph::hasCheaperDetour(Node from, PackedMove move) const {
  const Node to = targetOf(move);
  const double direct = priceOf(move);
  for (const PackedMove first : movesFrom(from)) {
    const Node via = targetOf(first);
    if (via == to) continue;
    for (const PackedMove second : movesFrom(via)) {
      if (targetOf(second) == to && priceOf(first) + priceOf(second) + kDetourMargin < direct) return true;
    }
  }
  return false;
}

}  // namespace quorvane
