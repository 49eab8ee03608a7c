// Numbering the open cells and packing their moves, in linear passes over the
// rectangle and the nodes; moves that a cheaper detour replaces are left out.
#include "search/step_graph.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "grid/cell.hpp"
#include "system/error_types.hpp"

namespace quorvane {
namespace {

std::array<double, 8> priceTableOf(const StepPrices& prices) {
  std::array<double, 8> table{};
  for (std::uint8_t c = 0; c < 3; ++c) {
    table[2 * c] = prices.of(static_cast<StepClass>(c), false);
    table[2 * c + 1] = prices.of(static_cast<StepClass>(c), true);
  }
  table[StepGraph::kNoPrice] = std::numeric_limits<double>::infinity();
  return table;
}

// For each direction d, the pairs of directions (first, second) of the
// two-move detours that end where one move in direction d does.
using Detours = std::array<std::vector<std::pair<std::size_t, std::size_t>>, 8>;
const Detours kDetours = [] {
  Detours detours;
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t first = 0; first < 8; ++first) {
      for (std::size_t second = 0; second < 8; ++second) {
        if (kNeighbourOffsets[first].x + kNeighbourOffsets[second].x == kNeighbourOffsets[d].x &&
            kNeighbourOffsets[first].y + kNeighbourOffsets[second].y == kNeighbourOffsets[d].y) {
          detours[d].emplace_back(first, second);
        }
      }
    }
  }
  return detours;
}();

// For each direction, the directions of its two axis parts (a diagonal's),
// or none for an axis move.
constexpr std::size_t kNoPart = 8;
const std::array<std::array<std::size_t, 2>, 8> kAxisParts = [] {
  std::array<std::array<std::size_t, 2>, 8> parts{};
  for (std::size_t d = 0; d < 8; ++d) {
    parts[d] = {kNoPart, kNoPart};
    const Point offset = kNeighbourOffsets[d];
    if (offset.x == 0 || offset.y == 0) continue;
    for (std::size_t k = 0; k < 8; ++k) {
      if (kNeighbourOffsets[k] == Point{offset.x, 0}) parts[d][0] = k;
      if (kNeighbourOffsets[k] == Point{0, offset.y}) parts[d][1] = k;
    }
  }
  return parts;
}();

// The units of the pruning's argument (beside kDetourMargin): 1 for the
// plain queue, as ever; else the power of two that puts the dearest step
// from kRingSpan / 2 to kRingSpan units, so that the argument holds scaled,
// each rounding as it is unscaled; else 0, for no move left out, where the
// steps lie so near the ends of the doubles or spread so far that a scaled
// one would not be a normal number.
double detourScale(double leastStep, double dearestStep, const QueueShape& shape) {
  if (shape == QueueShape{}) return 1.0;
  if (!(leastStep >= 0x1p-900 && dearestStep <= 0x1p900)) return 0.0;
  double scale = std::ldexp(1.0, std::ilogb(QueueShape::kRingSpan) - std::ilogb(dearestStep));
  if (dearestStep * scale > QueueShape::kRingSpan) scale /= 2;
  return leastStep * scale >= 0x1p-900 ? scale : 0.0;
}

// The least and the dearest slope factor of a step from an open cell to an
// open neighbour of `grid` (`nodeOfCell` kNoNode on rock); 1 and 1 without
// an elevation.
std::pair<double, double> slopeFactorBounds(const DenseGrid& grid, const std::vector<StepGraph::NodeId>& nodeOfCell) {
  const auto elevation = grid.elevation();
  if (elevation.empty()) return {1.0, 1.0};
  double least = std::numeric_limits<double>::infinity();
  double dearest = 0.0;
  for (std::size_t cell = 0; cell < nodeOfCell.size(); ++cell) {
    if (nodeOfCell[cell] == StepGraph::kNoNode) continue;
    const Point here = grid.pointAt(cell);
    for (const Point offset : kNeighbourOffsets) {
      const std::optional<Point> next = neighbourInside(here, offset, grid.maxX(), grid.maxY());
      if (!next || nodeOfCell[grid.indexOf(*next)] == StepGraph::kNoNode) continue;
      const double factor = stepSlopeFactor(grid.slope(), elevation[cell], elevation[grid.indexOf(*next)],
                                            offset.x != 0 && offset.y != 0);
      least = std::min(least, factor);
      dearest = std::max(dearest, factor);
    }
  }
  if (least > dearest) return {1.0, 1.0};  // no step at all
  return {least, dearest};
}

// How many cells or nodes a pass goes through between looks at the stop flag.
constexpr std::size_t kStopCheckEvery = 4096;

std::atomic<std::uint64_t> interrupted{0};

// Throws Interrupted if `stop` is set, when `done` is a multiple of kStopCheckEvery.
void checkStop(const std::atomic<bool>* stop, std::size_t done) {
  if (stop != nullptr && done % kStopCheckEvery == 0 && stop->load(std::memory_order_relaxed)) {
    interrupted.fetch_add(1, std::memory_order_relaxed);
    throw Interrupted("interrupted while building the step graph; nothing was computed or written");
  }
}

}  // namespace

std::uint64_t StepGraph::interruptedBuilds() { return interrupted.load(std::memory_order_relaxed); }

StepGraph::StepGraph(const DenseGrid& grid, const StepPrices& prices, const std::atomic<bool>* stop)
    : price_(priceTableOf(prices)),
      prices_(prices),
      nodeOfCell_(grid.cellCount(), kNoNode),
      ownPrices_(!grid.friction().empty() || !grid.elevation().empty()) {
  const auto values = grid.values();
  const auto friction = grid.friction();
  const auto elevation = grid.elevation();
  double leastFriction = 1.0;
  double dearestFriction = 1.0;
  if (!friction.empty()) {
    leastFriction = std::numeric_limits<double>::infinity();
    dearestFriction = 0.0;
  }
  for (std::size_t cell = 0; cell < values.size(); ++cell) {
    checkStop(stop, cell);
    if (values[cell] == kBlockedCell) continue;
    nodeOfCell_[cell] = static_cast<NodeId>(cellOfNode_.size());
    cellOfNode_.push_back(static_cast<std::uint32_t>(cell));
    if (!friction.empty()) {
      leastFriction = std::min(leastFriction, friction[cell]);
      dearestFriction = std::max(dearestFriction, friction[cell]);
    }
  }
  // With slopes, the least and the dearest factor of any step between two
  // open cells: each step's price, its price without them times its factor,
  // lies between the bounds so multiplied, since each rounding is monotone.
  const auto [leastFactor, dearestFactor] = slopeFactorBounds(grid, nodeOfCell_);
  const double leastStep = leastStepOf(prices, leastFriction) * leastFactor;
  const double dearestStep = dearestStepOf(prices, dearestFriction) * dearestFactor;
  if (!cellOfNode_.empty()) queueShape_ = queueShapeFor(leastStep, dearestStep);
  // The detour margin in costs, a unit being 1 / scale, and the least price
  // a detour's sum can undercut: twice the cheapest step (as ever, a unit
  // and the margin beyond 2 with the plain queue, whose steps cost a unit
  // or more).
  const double scale = cellOfNode_.empty() ? 1.0 : detourScale(leastStep, dearestStep, queueShape_);
  const double margin = scale == 0 ? 0.0 : kDetourMargin / scale;
  const double leastReplaced = scale == 0                    ? std::numeric_limits<double>::infinity()
                               : queueShape_ == QueueShape{} ? 2 + kDetourMargin
                                                             : 2 * leastStep;

  // The price index of every move of every node, three bits per direction.
  std::vector<std::uint32_t> indices(cellOfNode_.size());
  for (NodeId node = 0; node < nodeCount(); ++node) {
    checkStop(stop, node);
    const std::int32_t flow = values[cellOfNode_[node]];
    for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
      indices[node] |= priceIndex(kNeighbourOffsets[d], flow, grid.foldedAngles()) << (3 * d);
    }
  }
  // The neighbour of `node` in direction `d`, or kNoNode: outside, rock, or
  // a diagonal past a cell that is not open where corners may not be cut.
  const auto neighbourOf = [&](NodeId node, std::size_t d) {
    const Point here = grid.pointAt(cellOfNode_[node]);
    const std::optional<Point> next = neighbourInside(here, kNeighbourOffsets[d], grid.maxX(), grid.maxY());
    if (!next) return kNoNode;
    if (!grid.cornerCutting() && kAxisParts[d][0] != kNoPart) {
      for (const std::size_t part : kAxisParts[d]) {
        const std::optional<Point> passed = neighbourInside(here, kNeighbourOffsets[part], grid.maxX(), grid.maxY());
        if (!passed || nodeOfCell_[grid.indexOf(*passed)] == kNoNode) return kNoNode;
      }
    }
    return nodeOfCell_[grid.indexOf(*next)];
  };
  const auto priceOfMove = [&](NodeId node, std::size_t direction, NodeId to) {
    double price = price_[(indices[node] >> (3 * direction)) & 7];
    if (!friction.empty()) price = frictionStepPrice(price, friction[cellOfNode_[node]], friction[cellOfNode_[to]]);
    if (elevation.empty()) return price;
    const Point offset = kNeighbourOffsets[direction];
    return price * stepSlopeFactor(grid.slope(), elevation[cellOfNode_[node]], elevation[cellOfNode_[to]],
                                   offset.x != 0 && offset.y != 0);
  };

  // The neighbour of a node in each direction, or kNoNode.
  std::array<NodeId, 8> neighbour{};

  firstMove_.reserve(cellOfNode_.size() + 1);
  moves_.reserve(4 * cellOfNode_.size());
  if (ownPrices_) movePrice_.reserve(4 * cellOfNode_.size());
  firstMove_.push_back(0);
  for (NodeId node = 0; node < nodeCount(); ++node) {
    checkStop(stop, node);
    for (std::size_t d = 0; d < 8; ++d) neighbour[d] = neighbourOf(node, d);
    for (std::size_t d = 0; d < 8; ++d) {
      if (neighbour[d] == kNoNode) continue;
      // Every move costs at least a unit, so a detour costs at least 2.
      const double direct = priceOfMove(node, d, neighbour[d]);
      bool replaced = false;
      for (std::size_t k = 0; direct >= leastReplaced && k < kDetours[d].size() && !replaced; ++k) {
        const auto [first, second] = kDetours[d][k];
        const NodeId via = neighbour[first];
        // The detour's second move lands on an open cell, so it exists unless
        // the corner rule forbids it.
        if (via == kNoNode || (!grid.cornerCutting() && neighbourOf(via, second) == kNoNode)) continue;
        replaced = priceOfMove(node, first, via) + priceOfMove(via, second, neighbour[d]) + margin < direct;
      }
      if (replaced) continue;
      moves_.push_back(neighbour[d] | (((indices[node] >> (3 * d)) & 7) << kPriceShift));
      if (ownPrices_) movePrice_.push_back(direct);
    }
    firstMove_.push_back(static_cast<std::uint32_t>(moves_.size()));
  }
  moves_.shrink_to_fit();
  movePrice_.shrink_to_fit();
  fillSlots(stop);
}

StepGraph StepGraph::reversed() const {
  StepGraph turned;
  turned.price_ = price_;
  turned.prices_ = prices_;
  turned.queueShape_ = queueShape_;
  turned.nodeOfCell_ = nodeOfCell_;
  turned.cellOfNode_ = cellOfNode_;
  turned.ownPrices_ = ownPrices_;
  // Counted by the node each move leads to, then placed in one pass over the
  // nodes in order, so each node's turned moves come by the node they leave.
  turned.firstMove_.assign(nodeCount() + 1, 0);
  for (const PackedMove move : moves_) ++turned.firstMove_[targetOf(move) + 1];
  for (std::size_t n = 0; n < nodeCount(); ++n) turned.firstMove_[n + 1] += turned.firstMove_[n];
  std::vector<std::uint32_t> next(turned.firstMove_.begin(), turned.firstMove_.end() - 1);
  turned.moves_.resize(moves_.size());
  if (ownPrices_) turned.movePrice_.resize(moves_.size());
  for (NodeId from = 0; from < nodeCount(); ++from) {
    for (std::uint32_t m = firstMove_[from]; m < firstMove_[from + 1]; ++m) {
      const std::uint32_t at = next[targetOf(moves_[m])]++;
      turned.moves_[at] = from | (moves_[m] & ~kNodeMask);
      if (ownPrices_) turned.movePrice_[at] = movePrice_[m];
    }
  }
  turned.fillSlots(nullptr);
  return turned;
}

void StepGraph::fillSlots(const std::atomic<bool>* stop) {
  slots_.resize(kSlots * nodeCount());
  if (ownPrices()) slotPrice_.resize(kSlots * nodeCount());
  for (NodeId node = 0; node < nodeCount(); ++node) {
    checkStop(stop, node);
    const std::span<const PackedMove> moves = movesFrom(node);
    for (std::size_t k = 0; k < kSlots; ++k) {
      // The filler: infinity plus any cost is infinity, never below a label.
      slots_[kSlots * node + k] = k < moves.size() ? moves[k] : node | (kNoPrice << kPriceShift);
      if (ownPrices()) {
        slotPrice_[kSlots * node + k] =
            k < moves.size() ? movePrice_[firstMove_[node] + k] : std::numeric_limits<double>::infinity();
      }
    }
  }
}

StepGraph::PackedMove StepGraph::priceIndex(Point offset, std::int32_t flow, bool foldedAngles) {
  const bool diagonal = offset.x != 0 && offset.y != 0;
  const StepClass stepClass =
      foldedAngles ? classifyStepByAngle(offset.x, offset.y, flow) : classifyStep(offset.x, offset.y, flow);
  return static_cast<PackedMove>(stepClass) * 2 + (diagonal ? 1 : 0);
}

}  // namespace quorvane
