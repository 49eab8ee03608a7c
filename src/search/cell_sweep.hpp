// CellSweep: the least cost from the nearest of some sources to every cell of
// a rectangle (or from every cell to the cheapest of some targets), by the
// bucket-queue sweep run over the cells themselves.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "search/bucket_queue.hpp"
#include "search/cell_rules.hpp"
#include "search/step_price.hpp"
#include "search/sweep_direction.hpp"
#include "search/sweep_progress.hpp"

namespace quorvane {

// Where FlowSweep works on a StepGraph (a compact list of the open cells and
// their kept moves, built for sweeping the same grid many times), this sweeps
// once over the rectangle as it is: a cell's eight neighbours are fixed
// offsets in the array, and all a cell needs beyond its label is one word of
// eight three-bit price indices, the move's price class or "no move" (rock or
// outside). That is 12 bytes a cell in all, against a step graph's 30 to 60,
// and the words take one pass over the rows to build. The words come from
// the grid's own class rule (plain difference or true angle), and where
// corners may not be cut a diagonal past a cell that is not open is "no
// move" in them, as the step graph leaves it out. A friction adds 4 or 8
// bytes a cell, the cell's own, and each step is priced on the way, with
// the step graph's expression, so to the same double.
//
// The costs are FlowSweep's to the bit. Each label is the least double sum
// along a path, whichever way the labels were lowered: a label is final when
// its unit bucket comes up (every step costs at least one unit of the
// queue's shape, queueShapeFor, or a heap settles one cost at a time), and the least of
// the same offers does not depend on their order. The step graph leaves out
// moves that a detour undercuts; offering them too lowers no label, because
// the detour's own offer, made through its middle cell, is never dearer
// (StepGraph's kDetourMargin holds the argument).
//
// The labels lie row by row with a margin of one row and one cell before and
// after, so a move off the top or bottom row reads and writes inside the
// array; such a move and a move off the side (which lands on the next or
// previous row) are "no move", priced +infinity, and never lower a label.
//
// Swept toward targets, only the words differ: a cell's word holds, for each
// neighbour, the price class of the move from that neighbour into the cell
// (by the neighbour's flow), so the loop that settles a cell and offers its
// neighbours its label plus a word's price is the same, and each label is
// fl(price of the first step + label of the cell it lands on).
class CellSweep {
 public:
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  // How lowered labels reach the queue, as FlowSweep's tactics: kBatched
  // appends each move's outcome to a list without a branch (faster on open
  // ground), kDirect queues a lowered label at once behind a branch (faster
  // along narrow drifts).
  enum class Tactic { kBatched, kDirect };

  // The rectangle `values` (row-major, `width` cells a row, flow angles or
  // kBlockedCell) with steps priced by `prices`; its words are built by up
  // to `threads` threads (0: one per CPU this process may use). Without `keepOrder`,
  // settledCells() stays empty, which saves 4 bytes an open cell. With
  // `direction` kToTargets, runFrom's cells are targets and every label the
  // cost from its cell to the cheapest of them.
  CellSweep(std::span<const std::int32_t> values, std::size_t width, const StepPrices& prices, unsigned threads = 1,
            bool keepOrder = true, SweepDirection direction = SweepDirection::kFromSources)
      : CellSweep(values, width, prices, CellRules(), threads, keepOrder, direction) {}
  // The same with the grid's `rules`: every step priced as StepCost prices it.
  CellSweep(std::span<const std::int32_t> values, std::size_t width, const StepPrices& prices, const CellRules& rules,
            unsigned threads = 1, bool keepOrder = true, SweepDirection direction = SweepDirection::kFromSources);

  // Where a run may stop before it has settled every cell it can reach.
  struct Limits {
    // Every cell whose cost is at most this is settled; the last unit bucket
    // may settle a few a fraction dearer, which read as unreached.
    double maxCost = kUnreached;
    // Open cells of the rectangle after which the run stops: once every one
    // of them is settled, the run ends with the unit bucket it is in. So
    // the cells settled are exactly those (within maxCost) whose cost lies
    // below the whole number of units above the dearest stop cell's cost
    // (a unit is 1 with the standard prices and every step from 1 to
    // QueueShape::kRingSpan; as a heap, only those no dearer than it): every
    // stop cell and every cell no dearer than it among them. A stop cell
    // that cannot be reached lets the run go on to the end.
    std::span<const std::size_t> stopAt;
    // When given: told how many cells are settled, every few thousand.
    const SweepProgress* progress = nullptr;
  };
  // A cell offered a cost to start from.
  struct Seed {
    std::size_t cell = 0;
    double cost = 0.0;
  };

  // Sweeps from the cells `sources` (open cells, each offered cost 0) until
  // `limits` stop it or no cell is left to settle. Runs once: the labels are
  // not reset for another run.
  void runFrom(std::span<const std::size_t> sources, const Limits& limits, Tactic tactic = Tactic::kBatched);
  void runFrom(std::span<const std::size_t> sources, double maxCost = kUnreached, Tactic tactic = Tactic::kBatched) {
    Limits limits;
    limits.maxCost = maxCost;
    runFrom(sources, limits, tactic);
  }
  // The same from open cells offered costs of their own, each from 0 to the
  // dearest step the queue spans (a step's price without friction will do):
  // the first steps from a point outside the rectangle, say.
  void runFromSeeds(std::span<const Seed> seeds, const Limits& limits, Tactic tactic = Tactic::kBatched);

  // After runFrom: the cells settled, in the order settled, by unit bucket, so
  // a cell comes after every cell whose cost is at least one unit below its
  // own (as a heap, below its own).
  // The last few may cost a fraction more than maxCost.
  std::span<const std::uint32_t> settledCells() const { return {settled_.data(), keepOrder_ ? settledCount_ : 0}; }
  // After runFrom: how many cells it settled.
  std::size_t settledCount() const { return settledCount_; }

  // After runFrom: the cost of every cell in row-major order, +infinity for
  // rock, unreached cells and cells dearer than maxCost. Takes the labels'
  // own storage, so it can be called once.
  std::vector<double> takeCosts();
  // After runFrom, before takeCosts: the cost of `cell`, as takeCosts gives it.
  double costOf(std::size_t cell) const {
    const double cost = std::fabs(label_[margin_ + cell]);
    return cost > maxCost_ ? kUnreached : cost;
  }

  std::size_t openCount() const { return openCount_; }

  // After runFrom, before takeCosts: for every reached cell with a cost
  // above 0, the direction d into kNeighbourOffsets of the step that priced
  // it, into `backlink` (one per cell; 255 for every other cell), and, in
  // the order settled, the allocation of the cell that step links it to,
  // into `allocation` (which must hold those of the cells costing 0
  // already, and which toward targets must be given). The steps are found
  // a band of rows a thread, by the threads the sweep was built with. From sources the step is the one into the cell,
  // from cell - offset d: of several that price it exactly (the cost before
  // plus the step's price, as the sweep summed them, is the cell's cost to
  // the last bit), the first in that order. Toward targets it is the first
  // step out of it, to cell + offset d: of several exact ones, the one
  // landing on the cell with the least allocation, then the first in order.
  // The steps are read from the sweep's own words and frictions, so each is
  // priced as the sweep priced it. Throws std::logic_error for a settled cell
  // that no step prices (which a finished sweep never leaves).
  void linkSettled(std::span<std::uint8_t> backlink, std::span<std::int32_t> allocation) const;

 private:
  static constexpr std::uint32_t kNoMove = 7;  // the price index of "no move": +infinity
  // The word of a rock cell, which is never settled and so never read: above
  // the 24 bits of an open cell's, which may all be "no move".
  static constexpr std::uint32_t kRockWord = ~std::uint32_t{0};

  void buildWords(std::span<const std::int32_t> values, std::size_t firstRow, std::size_t endRow);
  void buildWordsInto(std::span<const std::int32_t> values, std::size_t firstRow, std::size_t endRow);
  // Queues `cost` for the open cell `cell` where it lowers the cell's label.
  void offer(std::size_t cell, double cost);
  void checkStops(const Limits& limits) const;
  void settleBy(Tactic tactic, const Limits& limits);
  // Keeps the open cells' frictions, each checked to be positive and
  // finite, and sets `shape` to the queue's shape for their steps; a padded
  // friction is checked and read in place, and returned.
  template <typename Value>
  const Value* keepFriction(std::span<const std::int32_t> values, std::span<const Value> given, bool padded,
                            QueueShape& shape);
  template <bool kDirect, bool kKeepOrder>
  void settleOf(const Limits& limits);
  // With `Friction` void, no friction; else each step priced on the way by
  // the frictions of its two cells.
  // kPlainQueue: the queue is plain() (the standard prices' shape).
  template <bool kDirect, bool kKeepOrder, bool kPlainQueue>
  void settleWithFriction(const Limits& limits);
  template <bool kDirect, bool kKeepOrder, bool kPlainQueue, typename Friction>
  void settle(const Limits& limits, const Friction* friction);
  void dropQueued();
  static constexpr std::uint8_t kNoLink = 255;
  template <typename Friction>
  void linkRows(std::size_t firstRow, std::size_t endRow, std::uint8_t* links, const Friction* friction,
                std::atomic<bool>& unpriced) const;
  template <typename Friction>
  void linkSettledBy(std::span<std::uint8_t> backlink, std::span<std::int32_t> allocation,
                     const Friction* friction) const;

  std::size_t width_;
  std::size_t height_;
  std::size_t cells_;
  std::size_t margin_;  // cells before (and after) the rectangle in label_
  std::size_t openCount_ = 0;
  double maxCost_ = kUnreached;
  StepPrices prices_;
  std::array<double, 8> price_{};
  std::array<std::ptrdiff_t, 8> step_{};  // the array offset of each of kNeighbourOffsets
  SweepDirection direction_;
  StepRules rules_;
  // Per cell: the price index of its move in direction d in bits 3d..3d+2;
  // toward targets, of the move into it from its neighbour in direction d.
  std::vector<std::uint32_t> word_;
  // Per cell, after margin_ cells: +infinity when unreached, the tentative
  // cost while queued, minus the final cost once settled (-0.0 for a source).
  std::vector<double> label_;
  // With a friction, per cell after margin_ cells as label_, 1 for rock and
  // the margins: single precision when every open cell's is exactly one.
  std::vector<float> frictionSingle_;
  std::vector<double> frictionDouble_;
  // The frictions read, at the rectangle's first cell: those kept above, or
  // a padded friction given, read in place.
  const float* single_ = nullptr;
  const double* double_ = nullptr;
  bool keepOrder_;
  std::vector<std::uint32_t> settled_;  // in the order settled, room for every open cell if kept
  std::size_t settledCount_ = 0;
  // Lowered labels waiting to be queued, as in FlowSweep.
  static constexpr std::size_t kLoweredBatch = 4096;
  std::vector<std::uint32_t> lowered_;
  std::vector<double> loweredCost_;
  std::vector<BucketQueue::Bucket> buckets_;
  std::vector<BucketQueue::Entry> heap_;  // the queue's, when the steps spread too far for the buckets
  BucketQueue queue_;
  unsigned threads_;  // the threads that build the words and link the cells
};

}  // namespace quorvane
