// BucketQueue: the two-level queue of unit-wide cost buckets that the sweeps
// settle labels from, in cost order, one bucket at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane {

// Every step costs at least 1, so buckets one unit wide hold only labels that
// are already final when their bucket comes up; labels inside a bucket need
// no order.
//
// Two levels so that all of it stays in the nearest cache even when the
// frontier is a few cells of a narrow drift: 64 unit buckets for the current
// band of 64 units, and 64 band buckets for the bands after it (the dearest
// step any StepPrices allows spans fewer than 63 bands). When the unit
// buckets run dry, the next band's entries are spread over them. Entries
// carry the cost they were queued with, so that settling a label waits on no
// other load.
//
// The bookkeeping is a few words that a sweep copies into registers while it
// settles, and writes back after; the buckets' storage only grows, so
// drained buckets keep their room for the next runs.
struct BucketQueue {
  static constexpr std::size_t kUnitBuckets = 64;
  static constexpr std::size_t kBandBuckets = 64;
  static constexpr std::size_t kBuckets = kUnitBuckets + kBandBuckets;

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

  Bucket* buckets = nullptr;   // the unit buckets, then the band buckets
  std::uint64_t unitBits = 0;  // one bit per unit bucket that holds entries
  std::uint64_t bandBits = 0;  // one bit per band bucket that holds entries
  std::uint64_t band = 0;      // costs in [64 band, 64 band + 64) go to unit buckets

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
    unitBits = 0;
    bandBits = 0;
  }

  // Queues `node` with `cost`: in a unit bucket if the cost lies in the
  // current band, else in the bucket of its band.
  void push(std::uint32_t node, double cost) {
    const auto unit = static_cast<std::uint64_t>(static_cast<std::int64_t>(cost));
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
    for (std::uint32_t k = 0; k < count; ++k) {
      const Entry entry = bucket.entries[k];
      if (entry.cost == label[entry.node]) push(entry.node, entry.cost);
    }
    return true;
  }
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
