// BucketQueue: the two-level queue of cost buckets that the sweeps settle
// labels from, in cost order, one bucket at a time; or, for steps whose
// prices spread too far for its ring, a binary heap behind the same calls.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/step_price.hpp"

namespace quorvane {

// How a sweep's queue holds its labels, chosen from the cheapest and the
// dearest step a run can take (queueShapeFor).
struct QueueShape {
  // The dearest step, in units, that the band ring spans from any cost: a
  // step from the last unit of a band lands within the next 63 bands.
  static constexpr double kRingSpan = 2800.0 * 0x1.6a09e667f3bcdp+0;
  // Units per cost: a cost's unit is floor(fl(cost * scale)), and a unit
  // bucket about 1 / scale wide. 1 whenever every step costs from 1 to
  // kRingSpan, as with the standard prices; otherwise a little more than
  // 1 / (the cheapest step), kStepUnits of it.
  double scale = 1.0;
  // The least units a step spans when the scale is not 1: enough above 1
  // that, whatever the roundings of a sum and of its product by the scale,
  // a cost plus a step lands in a later unit (see queueShapeFor).
  static constexpr double kStepUnits = 1 + 0x1p-8;
  // The steps spread wider than the ring spans: a binary heap, which settles
  // the labels of one cost at a time.
  bool heap = false;
  friend bool operator==(const QueueShape&, const QueueShape&) = default;
};

// The shape for steps that each cost from `leastStep` to `dearestStep`
// (positive; the dearest may be +infinity): unit buckets no wider than the
// cheapest step, so every label in a bucket is final when it comes up, and
// the ring when it spans the dearest step in those units.
//
// Why a step from a cost in unit b lands in a later unit, with s the scale
// and every step p at least kStepUnits / s: a cost c in unit b has
// fl(c s) >= b, so c s >= b (1 - 2^-53); fl(c + p) s is then at least
// (b (1 - 2^-53) + kStepUnits) (1 - 2^-53), and units stay below 2^40 (at
// most 2^28 + 1 steps of at most kRingSpan units), so that is more than
// b + 1 + 2^-8 - 2^-12, and its rounding, monotone, is at least b + 1.
inline QueueShape queueShapeFor(double leastStep, double dearestStep) {
  QueueShape shape;
  if (leastStep >= 1 && dearestStep <= QueueShape::kRingSpan) return shape;
  // Far from the ends of the doubles, so that the scale and the units are
  // normal numbers.
  if (leastStep >= 0x1p-900 && dearestStep <= 0x1p900) {
    // fl(kStepUnits / leastStep) times leastStep is at least kStepUnits (1 - 2^-53).
    shape.scale = QueueShape::kStepUnits * (1 + 0x1p-52) / leastStep;
    if (dearestStep * shape.scale <= QueueShape::kRingSpan) return shape;
  }
  shape.scale = 1.0;
  shape.heap = true;
  return shape;
}

// The shape for steps priced by `prices` between cells whose frictions lie
// from `leastFriction` to `dearestFriction` (1 and 1 without a friction): a
// step's price, prices * ((f1 + f2) / 2), lies between the same expression
// at the two ends, since each rounding is monotone.
inline double leastStepOf(const StepPrices& prices, double leastFriction) {
  return frictionStepPrice(prices.leastPrice(), leastFriction, leastFriction);
}
inline double dearestStepOf(const StepPrices& prices, double dearestFriction) {
  return frictionStepPrice(prices.dearestPrice(), dearestFriction, dearestFriction);
}
inline QueueShape queueShapeFor(const StepPrices& prices, double leastFriction, double dearestFriction) {
  return queueShapeFor(leastStepOf(prices, leastFriction), dearestStepOf(prices, dearestFriction));
}

// Every step costs at least one unit (1 / scale), so buckets one unit wide
// hold only labels that are already final when their bucket comes up;
// labels inside a bucket need no order.
//
// Two levels so that all of it stays in the nearest cache even when the
// frontier is a few cells of a narrow drift: 64 unit buckets for the current
// band of 64 units, and 64 band buckets for the bands after it (a step of at
// most QueueShape::kRingSpan units spans fewer than 63 bands). When the unit
// buckets run dry, the next band's entries are spread over them. Entries
// carry the cost they were queued with, so that settling a label waits on no
// other load.
//
// The bookkeeping is a few words that a sweep copies into registers while it
// settles, and writes back after; the buckets' storage only grows, so
// drained buckets keep their room for the next runs.
//
// As a heap (QueueShape::heap, `heap` given) every entry goes to the heap,
// and when the unit buckets run dry the entries of the least cost move to
// the first unit bucket: each a least cost, since every step adds a positive
// price and a sum never rounds below a summand. Steps from them may cost
// nothing after rounding (a price below half a unit in the last place of a
// vast cost), but they go to the heap, not the bucket being drained.
struct BucketQueue {
  static constexpr std::size_t kUnitBuckets = 64;
  static constexpr std::size_t kBandBuckets = 64;
  static constexpr std::size_t kBuckets = kUnitBuckets + kBandBuckets;
  static_assert(QueueShape::kRingSpan + 2 < (kBandBuckets - 1) * kUnitBuckets,
                "a step from the last unit of a band lands within the next 63 bands");

  // A queued label: the node (or cell) and the cost it was offered. Outdated
  // once the label is no longer that cost.
  struct Entry {
    double cost;
    std::uint32_t node;
  };
  struct Bucket {
    std::unique_ptr<Entry[]> entries;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
  };

  Bucket* buckets = nullptr;           // the unit buckets, then the band buckets
  std::uint64_t unitBits = 0;          // one bit per unit bucket that holds entries
  std::uint64_t bandBits = 0;          // one bit per band bucket that holds entries
  std::uint64_t band = 0;              // costs in [64 band, 64 band + 64) units go to unit buckets
  double scale = 1.0;                  // units per cost (QueueShape::scale)
  std::vector<Entry>* heap = nullptr;  // as a heap: its entries, the least cost first
  double heapCost = 0.0;               // as a heap: the cost in the first unit bucket

  // Takes the shape `shape`, with `heapEntries` the heap's room if it is one.
  void shapeAs(const QueueShape& shape, std::vector<Entry>& heapEntries) {
    scale = shape.scale;
    heap = shape.heap ? &heapEntries : nullptr;
  }
  // The limit of a run's costs, `maxCost`, as unitAt counts: the run may
  // stop at the first bucket whose unit is above it.
  double lastUnitOf(double maxCost) const { return heap != nullptr ? maxCost : std::floor(maxCost * scale); }
  // The unit of the unit bucket at `position`: every label in it costs at
  // least this many units (as a heap, the cost of every label in it).
  double unitAt(std::size_t position) const {
    return heap != nullptr ? heapCost : static_cast<double>(band * kUnitBuckets + position);
  }

  // Empties every bucket after a run that stopped early: the labels of
  // nodes still queued and not settled (settled labels are negative or
  // -0.0) go back to `unreached`.
  void dropAll(double* label, double unreached) {
    for (std::size_t b = 0; b < kBuckets; ++b) {
      Bucket& bucket = buckets[b];
      for (std::uint32_t k = 0; k < bucket.size; ++k) {
        double& value = label[bucket.entries[k].node];
        if (value > 0.0) value = unreached;
      }
      bucket.size = 0;
    }
    if (heap != nullptr) {
      for (const Entry& entry : *heap) {
        double& value = label[entry.node];
        if (value > 0.0) value = unreached;
      }
      heap->clear();
    }
    unitBits = 0;
    bandBits = 0;
  }

  // Whether the queue has the plain shape, QueueShape{}: buckets one cost
  // unit wide, no heap. The sweeps' inner loops are built for it apart
  // (put<true>), so that the standard prices' loop stays as it was.
  bool plain() const { return heap == nullptr && scale == 1.0; }

  // Queues `node` with `cost` in any shape.
  void pushAny(std::uint32_t node, double cost) {
    if (heap != nullptr) {
      heap->push_back(Entry{cost, node});
      std::push_heap(heap->begin(), heap->end(), dearer);
      return;
    }
    pushUnits(node, cost, cost * scale);
  }
  // The same, for a queue known to be plain() when kPlain holds.
  template <bool kPlain>
  void put(std::uint32_t node, double cost) {
    if constexpr (kPlain) {
      pushUnits(node, cost, cost);
    } else {
      pushAny(node, cost);
    }
  }
  // Queues `node` with `cost`, `units` the cost in units: in a unit bucket
  // if it lies in the current band, else in the bucket of its band.
  void pushUnits(std::uint32_t node, double cost, double units) {
    const auto unit = static_cast<std::uint64_t>(static_cast<std::int64_t>(units));
    const std::uint64_t costBand = unit / kUnitBuckets;
    if (costBand == band) {
      append(buckets[unit % kUnitBuckets], node, cost);
      unitBits |= std::uint64_t{1} << (unit % kUnitBuckets);
    } else {
      append(buckets[kUnitBuckets + costBand % kBandBuckets], node, cost);
      bandBits |= std::uint64_t{1} << (costBand % kBandBuckets);
    }
  }
  // Moves to the next band that holds entries and spreads those that are
  // not outdated by `label` over the unit buckets. False when no band
  // holds entries: the sweep is done.
  bool openNextBand(const double* label) {
    if (heap != nullptr) return openLeastCost(label);
    // Every queued band lies within the 63 bands after the current one, so
    // their order is the order of the band buckets counted from the next.
    if (bandBits == 0) return false;
    const auto first = static_cast<int>((band + 1) % kBandBuckets);
    band += 1 + static_cast<std::uint64_t>(std::countr_zero(std::rotr(bandBits, first)));
    const std::size_t slot = band % kBandBuckets;
    bandBits &= ~(std::uint64_t{1} << slot);
    Bucket& bucket = buckets[kUnitBuckets + slot];
    const std::uint32_t count = bucket.size;
    bucket.size = 0;
    // The cost of every entry that is not outdated lies in this band.
    if (scale == 1.0) {
      for (std::uint32_t k = 0; k < count; ++k) {
        const Entry entry = bucket.entries[k];
        if (entry.cost == label[entry.node]) pushUnits(entry.node, entry.cost, entry.cost);
      }
    } else {
      for (std::uint32_t k = 0; k < count; ++k) {
        const Entry entry = bucket.entries[k];
        if (entry.cost == label[entry.node]) pushUnits(entry.node, entry.cost, entry.cost * scale);
      }
    }
    return true;
  }
  // As a heap: moves the entries of the least cost that are not outdated
  // into the first unit bucket. False when none is left.
  bool openLeastCost(const double* label) {
    std::vector<Entry>& entries = *heap;
    const auto popLeast = [&] {
      std::pop_heap(entries.begin(), entries.end(), dearer);
      const Entry least = entries.back();
      entries.pop_back();
      return least;
    };
    while (!entries.empty() && entries.front().cost != label[entries.front().node]) popLeast();
    if (entries.empty()) return false;
    heapCost = entries.front().cost;
    while (!entries.empty() && entries.front().cost == heapCost) {
      const Entry entry = popLeast();
      if (entry.cost == label[entry.node]) append(buckets[0], entry.node, entry.cost);
    }
    unitBits = 1;
    return true;
  }
  static bool dearer(const Entry& a, const Entry& b) { return a.cost > b.cost; }
  static void append(Bucket& bucket, std::uint32_t node, double cost) {
    if (bucket.size == bucket.capacity) [[unlikely]]
      grow(bucket);
    bucket.entries[bucket.size++] = Entry{cost, node};
  }
  static void grow(Bucket& bucket) {
    const std::uint32_t capacity = std::max<std::uint32_t>(64, 2 * bucket.capacity);
    auto entries = std::make_unique<Entry[]>(capacity);
    std::copy(bucket.entries.get(), bucket.entries.get() + bucket.size, entries.get());
    bucket.entries = std::move(entries);
    bucket.capacity = capacity;
  }
};

}  // namespace quorvane
