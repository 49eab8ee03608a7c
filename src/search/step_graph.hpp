// StepGraph: the open cells of the rectangle numbered compactly, with each
// cell's allowed moves and their prices, laid out for the sweep's inner loop.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/bucket_queue.hpp"
#include "search/step_price.hpp"

namespace quorvane {

// Nodes are the open cells inside the rectangle in row-major order, so a
// sparse drift network costs memory and cache only for its drifts. A node's
// moves are packed words: the target node in the low bits and, above them,
// which of the six step prices the move costs, an index into the graph's own
// price table. The rectangle holds at most 2^28 cells, so a node always fits
// below the price bits.
//
// A move is left out when two other moves reach its cell for less, because
// then no least-cost path needs it: with the standard prices, on open ground
// about half of them, most of them steps against the flow.
//
// For the sweep's inner loop the first kSlots moves of every node are also
// kept in slots of fixed width, the unused ones filled with a move back to
// the node itself at an infinite price, which never lowers a label. A loop
// of fixed length ends where the branch predictor expects; a node's count of
// moves (two to eight) is as good as random, and the exit of a loop over
// them was mispredicted about once per node.
class StepGraph {
 public:
  using NodeId = std::uint32_t;
  using PackedMove = std::uint32_t;
  static constexpr NodeId kNoNode = ~NodeId{0};
  static constexpr unsigned kPriceShift = 28;
  static constexpr PackedMove kNodeMask = (PackedMove{1} << kPriceShift) - 1;
  static_assert(kMaxGridCells <= std::uint64_t{kNodeMask} + 1, "every node must fit below the price bits");

  // The graph of `grid` with its steps priced by `prices`. On a large grid
  // this takes a while: once `stop` (when given) is set, it throws
  // Interrupted within a few thousand nodes.
  StepGraph(const DenseGrid& grid, const StepPrices& prices, const std::atomic<bool>* stop = nullptr);
  // The graph of a rectangle of fewer cells takes a few milliseconds at most
  // to build: not worth a watch for a stop request.
  static constexpr std::size_t kQuickBuildCells = std::size_t{1} << 16;
  static bool buildsQuickly(const DenseGrid& grid) { return grid.cellCount() < kQuickBuildCells; }
  // Builds that `stop` ended with Interrupted, since the process began: a
  // test's way to see the flag looked at inside a build, whatever the speed.
  static std::uint64_t interruptedBuilds();

  // The same nodes with every kept move u -> v turned round into v -> u at
  // the same price (its own too, with a friction): a sweep over it from a
  // node gives every node's least cost *to* that node, the step's price
  // summed onto the rest of the path from the far end. A node's moves come
  // in the order of the nodes they lead to.
  StepGraph reversed() const;

  std::size_t nodeCount() const { return cellOfNode_.size(); }
  // The node of a DenseGrid cell, or kNoNode for a blocked cell.
  NodeId nodeOf(std::size_t cell) const {
    assert(cell < nodeOfCell_.size());
    return nodeOfCell_[cell];
  }
  std::size_t cellOf(NodeId node) const {
    assert(node < nodeCount());
    return cellOfNode_[node];
  }

  // The moves out of `node` that least-cost paths may need, each to an open
  // cell inside the rectangle.
  std::span<const PackedMove> movesFrom(NodeId node) const {
    assert(node < nodeCount());
    return {moves_.data() + firstMove_[node], moves_.data() + firstMove_[node + 1]};
  }
  // The raw arrays, for the inner loop: moves of node n are
  // moves()[firstMove()[n]] up to moves()[firstMove()[n + 1]].
  const std::uint32_t* firstMove() const { return firstMove_.data(); }
  const PackedMove* moves() const { return moves_.data(); }

  // The moves of node n in fixed slots: slots()[kSlots * n] up to
  // slots()[kSlots * n + kSlots], then, for a node with more moves than
  // that, moves()[firstMove()[n] + kSlots] up to moves()[firstMove()[n + 1]].
  static constexpr std::size_t kSlots = 4;
  // The memory estimate (src/run/memory_need.cpp) counts a friction's prices for these four.
  static_assert(kSlots == 4);
  const PackedMove* slots() const { return slots_.data(); }

  static NodeId targetOf(PackedMove move) { return move & kNodeMask; }
  // The table's price of `move`: its price, unless the graph has ownPrices().
  double priceOf(PackedMove move) const { return price_[move >> kPriceShift]; }
  // The price of moves()[m]: from the table, or the move's own with a friction.
  double priceOfMoveAt(std::size_t m) const { return ownPrices() ? movePrice_[m] : price_[moves_[m] >> kPriceShift]; }

  // With a friction every move has a price of its own (the table's price
  // times the mean friction of its two cells), kept beside the moves and the
  // slots, which the inner loop reads instead of the table: movePrices()[m]
  // for moves()[m], slotPrices()[s] for slots()[s] (+infinity for a filler).
  bool ownPrices() const { return ownPrices_; }
  const double* movePrices() const { return movePrice_.data(); }
  const double* slotPrices() const { return slotPrice_.data(); }
  // The price table, for the inner loop: a move costs priceTable()[move >> kPriceShift].
  const double* priceTable() const { return price_.data(); }
  const StepPrices& prices() const { return prices_; }
  // How a sweep over this graph queues its labels: fitted to the cheapest
  // and the dearest step of its prices and friction.
  const QueueShape& queueShape() const { return queueShape_; }
  // The filler of unused slots: its index in the price table holds +infinity.
  static constexpr PackedMove kNoPrice = 7;

 private:
  // How much cheaper a detour must be for the move it replaces to be left
  // out, in units of a power of two (1 where the queue is plain) in which
  // the dearest step costs at most QueueShape::kRingSpan (detourScale in
  // step_graph.cpp); the cheapest may cost any fraction of a unit.
  //
  // Why a left-out move is never needed, in those units (a cost times the
  // power of two, so that every sum rounds as it does unscaled): a least cost is the double sum along a path of at most
  // 2^28 steps (one per cell, and one in from a source outside the rectangle), each at most kRingSpan, so every cost C,
  // and C plus one more step, stays below 2^40, where a sum rounds by at most 2^-14. A move of price P is left out when
  // fl(fl(p1 + p2) + margin) < P for a detour p1, p2, so P - p1 - p2 is more than margin - 2^-53 P. That is more than
  // the 2^-14 by which fl(C + p1) can exceed C + p1, so fl(C + p1) + p2 <= C + P, and since rounding is monotone the
  // detour's sum fl(fl(C + p1) + p2) is at most the move's fl(C + P); every later sum along the path then is too. Each
  // such replacement lowers the path's real price by more than 2^-7, so replacing left-out moves ends with a path of
  // kept moves that costs no more.
  //
  // Turned round (reversed()), a sweep adds a move's price onto the cost of
  // the cell it leads back to, and a left-out move v -> u (u -> v forward)
  // has the detour v -> w -> u turned round, its two prices added in the
  // other order: fl(fl(C + p2) + p1). The argument holds with p1 and p2
  // exchanged, since it needs only their sum below P by the margin and the
  // one rounding of C plus whichever price comes first; so that sum is at
  // most fl(C + P) too. The detour's moves are turned round with it, and one
  // of them that was itself left out is in turn replaced, as above.
  //
  // With the standard prices no detour comes within 0.17 of the move it
  // replaces, so the margin never decides; with chosen prices it may keep a
  // move that a detour barely undercuts, which costs time, never a result.
  static constexpr double kDetourMargin = 1.0 / 64;
  static_assert((static_cast<double>(kMaxGridCells) + 1) * QueueShape::kRingSpan < 0x1p40,
                "every cost, and every cost plus one step, must stay below 2^40 units");
  static_assert(kDetourMargin - 0x1p-53 * QueueShape::kRingSpan > 0x1p-14,
                "a detour cheaper by the margin must stay cheaper after one rounding below 2^40");
  StepGraph() = default;
  static PackedMove priceIndex(Point offset, std::int32_t flow, bool foldedAngles);
  void fillSlots(const std::atomic<bool>* stop);

  // The six step prices by index: StepClass * 2 + (diagonal ? 1 : 0).
  std::array<double, 8> price_{};
  StepPrices prices_;
  QueueShape queueShape_;
  std::vector<NodeId> nodeOfCell_;
  std::vector<std::uint32_t> cellOfNode_;
  std::vector<std::uint32_t> firstMove_;
  std::vector<PackedMove> moves_;
  std::vector<PackedMove> slots_;
  // With a friction, each move's own price, parallel to moves_ and slots_.
  bool ownPrices_ = false;
  std::vector<double> movePrice_;
  std::vector<double> slotPrice_;
};

}  // namespace quorvane
