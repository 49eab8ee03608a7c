// The sweep over the rectangle's cells: the words built a band of rows per
// thread (from each cell's own flow, or toward targets from its neighbours'),
// then the bucket-queue loop of FlowSweep with the neighbours found by
// their offsets.
#include "search/cell_sweep.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "grid/cell.hpp"
#include "grid/points_file.hpp"
#include "system/memory.hpp"
#include "system/threads.hpp"
#include "system/worker_threads.hpp"

namespace quorvane {
namespace {

// Flow angles in this range (all a points file or a compass raster holds)
// take their eight price indices from a table; others are classified.
constexpr std::int32_t kLeastTabledFlow = -360;
constexpr std::int32_t kDearestTabledFlow = 720;

std::uint32_t priceIndex(std::size_t direction, std::int32_t flow, bool folded) {
  const Point offset = kNeighbourOffsets[direction];
  const bool diagonal = offset.x != 0 && offset.y != 0;
  const StepClass stepClass =
      folded ? classifyStepByAngle(offset.x, offset.y, flow) : classifyStep(offset.x, offset.y, flow);
  return static_cast<std::uint32_t>(stepClass) * 2 + (diagonal ? 1 : 0);
}

std::uint32_t flowWord(std::int32_t flow, bool folded) {
  std::uint32_t word = 0;
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) word |= priceIndex(d, flow, folded) << (3 * d);
  return word;
}

std::vector<std::uint32_t> flowWords(bool folded) {
  std::vector<std::uint32_t> words;
  for (std::int32_t flow = kLeastTabledFlow; flow <= kDearestTabledFlow; ++flow)
    words.push_back(flowWord(flow, folded));
  return words;
}
const std::vector<std::uint32_t> kFlowWords = flowWords(false);
// Folded flows (-179..180) all lie in the table.
const std::vector<std::uint32_t> kFoldedFlowWords = flowWords(true);

std::uint32_t flowWordOf(std::int32_t flow, bool folded) {
  return flow >= kLeastTabledFlow && flow <= kDearestTabledFlow
             ? (folded ? kFoldedFlowWords : kFlowWords)[static_cast<std::size_t>(flow - kLeastTabledFlow)]
             : flowWord(flow, folded);
}

// For each diagonal direction, the directions of its two axis parts, whose
// cells it passes between; {d, d} for an axis direction.
const std::array<std::array<std::size_t, 2>, 8> kAxisParts = [] {
  std::array<std::array<std::size_t, 2>, 8> parts{};
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    parts[d] = {d, d};
    for (std::size_t k = 0; k < kNeighbourOffsets.size(); ++k) {
      if (kNeighbourOffsets[d].x == 0 || kNeighbourOffsets[d].y == 0) continue;
      if (kNeighbourOffsets[k] == Point{kNeighbourOffsets[d].x, 0}) parts[d][0] = k;
      if (kNeighbourOffsets[k] == Point{0, kNeighbourOffsets[d].y}) parts[d][1] = k;
    }
  }
  return parts;
}();

bool isDiagonal(std::size_t d) { return kNeighbourOffsets[d].x != 0 && kNeighbourOffsets[d].y != 0; }

// The direction that undoes direction d: kNeighbourOffsets lists each move
// next to its reverse.
constexpr std::size_t reverseOf(std::size_t d) { return d ^ 1; }
static_assert([] {
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    if (kNeighbourOffsets[reverseOf(d)].x != -kNeighbourOffsets[d].x ||
        kNeighbourOffsets[reverseOf(d)].y != -kNeighbourOffsets[d].y) {
      return false;
    }
  }
  return true;
}());

// The price index of the move into a cell from its neighbour in direction
// d, whose flow is `neighbourFlow`: that neighbour's move in the reverse direction.
std::uint32_t intoIndex(std::size_t d, std::int32_t neighbourFlow, bool folded) {
  return (flowWordOf(neighbourFlow, folded) >> (3 * reverseOf(d))) & 7;
}

}  // namespace

CellSweep::CellSweep(std::span<const std::int32_t> values, std::size_t width, const StepPrices& prices,
                     const CellRules& rules, unsigned threads, bool keepOrder, SweepDirection direction)
    : width_(width),
      height_(width == 0 ? 0 : values.size() / width),
      cells_(values.size()),
      margin_(width + 1),
      prices_(prices),
      direction_(direction),
      rules_(rules.rules),
      keepOrder_(keepOrder),
      lowered_(kLoweredBatch + kNeighbourOffsets.size()),
      loweredCost_(kLoweredBatch + kNeighbourOffsets.size()),
      buckets_(BucketQueue::kBuckets),
      threads_(resolveThreadCount(threads)) {
  if (width == 0 || values.size() % width != 0 || values.size() > kMaxGridCells) {
    throw std::invalid_argument("a cell sweep needs whole rows of at most kMaxGridCells cells");
  }
  for (std::uint8_t c = 0; c < 3; ++c) {
    price_[2 * c] = prices.of(static_cast<StepClass>(c), false);
    price_[2 * c + 1] = prices.of(static_cast<StepClass>(c), true);
  }
  price_[6] = std::numeric_limits<double>::infinity();  // no class: never used
  price_[kNoMove] = std::numeric_limits<double>::infinity();
  const auto rowStep = static_cast<std::ptrdiff_t>(width);
  for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
    step_[d] = kNeighbourOffsets[d].x + kNeighbourOffsets[d].y * rowStep;
  }
  queue_.buckets = buckets_.data();

  reserveOnLargePages(word_, cells_);
  word_.resize(cells_);
  // Each thread builds a band of rows; a band reads one row either side of
  // its own, never writing there.
  const std::size_t workers = std::min<std::size_t>(threads_, std::max<std::size_t>(1, height_ / 64));
  const auto bandRows = [&](std::size_t band) { return height_ * band / workers; };
  const auto build = [&](std::size_t firstRow, std::size_t endRow) {
    direction_ == SweepDirection::kFromSources ? buildWords(values, firstRow, endRow)
                                               : buildWordsInto(values, firstRow, endRow);
  };
  {
    // Bands taken as threads come free: the caller builds those of any helper
    // the system would not start.
    std::atomic<std::size_t> nextBand{0};
    const auto buildBands = [&] {
      for (std::size_t band = nextBand++; band < workers; band = nextBand++) build(bandRows(band), bandRows(band + 1));
    };
    const std::vector<std::jthread> helpers = startHelpers(static_cast<unsigned>(workers - 1), buildBands);
    buildBands();
  }
  openCount_ = static_cast<std::size_t>(
      std::count_if(values.begin(), values.end(), [](std::int32_t value) { return value != kBlockedCell; }));
  reserveOnLargePages(label_, cells_ + 2 * margin_);
  label_.assign(cells_ + 2 * margin_, kUnreached);
  if (keepOrder_) {
    reserveOnLargePages(settled_, openCount_);
    settled_.resize(openCount_);
  }
  QueueShape shape = queueShapeFor(prices, 1.0, 1.0);
  if (!rules.friction.empty() && !rules.frictionSingle.empty()) {
    throw std::invalid_argument("a cell sweep's friction is given in doubles or in floats, not both");
  }
  if (!rules.friction.empty()) double_ = keepFriction(values, rules.friction, rules.frictionPadded, shape);
  if (!rules.frictionSingle.empty()) single_ = keepFriction(values, rules.frictionSingle, rules.frictionPadded, shape);
  if (single_ == nullptr && !frictionSingle_.empty()) single_ = frictionSingle_.data() + margin_;
  if (double_ == nullptr && !frictionDouble_.empty()) double_ = frictionDouble_.data() + margin_;
  queue_.shapeAs(shape, heap_);
}

template <typename Value>
const Value* CellSweep::keepFriction(std::span<const std::int32_t> values, std::span<const Value> given, bool padded,
                                     QueueShape& shape) {
  if (given.size() != (padded ? cells_ + 2 * margin_ : cells_)) {
    throw std::invalid_argument("a cell sweep's friction must give every cell one, padded or not");
  }
  const std::span<const Value> friction = padded ? given.subspan(margin_, cells_) : given;
  // The steps' frictions are means of two open cells' frictions, so the
  // least and the dearest decide the queue's shape.
  bool single = true;
  double least = std::numeric_limits<double>::infinity();
  double dearest = 0.0;
  for (std::size_t cell = 0; cell < cells_; ++cell) {
    if (values[cell] == kBlockedCell) continue;
    const auto f = static_cast<double>(friction[cell]);
    least = std::min(least, f);
    dearest = std::max(dearest, f);
    if (!StepPrices::acceptsFriction(f)) {
      throw std::invalid_argument("a cell sweep's friction must be positive and finite on every open cell");
    }
    single = single && static_cast<double>(static_cast<float>(f)) == f;
  }
  if (openCount_ > 0) shape = queueShapeFor(prices_, least, dearest);
  // Rock and the margins hold 1, so that a "no move" beyond them is priced
  // +infinity, never NaN. A padded friction is read in place.
  if (padded) {
    const auto pad = static_cast<Value>(kCellSweepPad);
    const bool margins =
        std::all_of(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(margin_),
                    [&](Value f) { return f == pad; }) &&
        std::all_of(given.end() - static_cast<std::ptrdiff_t>(margin_), given.end(), [&](Value f) { return f == pad; });
    bool rock = true;
    for (std::size_t cell = 0; cell < cells_ && rock; ++cell)
      rock = values[cell] != kBlockedCell || friction[cell] == pad;
    if (!margins || !rock) throw std::invalid_argument("a padded friction holds 1 around the rectangle and on rock");
    return friction.data();
  }
  const auto fill = [&](auto& kept) {
    reserveOnLargePages(kept, cells_ + 2 * margin_);
    kept.assign(cells_ + 2 * margin_, 1);
    for (std::size_t cell = 0; cell < cells_; ++cell) {
      if (values[cell] != kBlockedCell) {
        kept[margin_ + cell] = static_cast<typename std::decay_t<decltype(kept)>::value_type>(friction[cell]);
      }
    }
  };
  // Frictions that are all single-precision values (as a Float32 raster's
  // are) are kept in half the room; each reads back as the same double.
  single ? fill(frictionSingle_) : fill(frictionDouble_);
  return nullptr;
}

void CellSweep::buildWords(std::span<const std::int32_t> values, std::size_t firstRow, std::size_t endRow) {
  const std::int32_t maxX = static_cast<std::int32_t>(width_) - 1;
  const std::int32_t maxY = static_cast<std::int32_t>(height_) - 1;
  const std::int32_t* const value = values.data();
  const bool folded = rules_.foldedAngles;
  const bool cornerRule = !rules_.cornerCutting;
  // Whether the move from `cell` in direction d, onto an open cell of the
  // rectangle, is allowed: the cells a diagonal passes between lie in the
  // rectangle too, at fixed offsets.
  const auto allowed = [&](std::size_t cell, std::size_t d) {
    if (!cornerRule || !isDiagonal(d)) return true;
    const auto at = static_cast<std::ptrdiff_t>(cell);
    return value[at + step_[kAxisParts[d][0]]] != kBlockedCell && value[at + step_[kAxisParts[d][1]]] != kBlockedCell;
  };
  // A cell's moves before those into rock or off the rectangle are taken out.
  // A cell on the rectangle's edge: every neighbour checked for lying inside.
  const auto edgeWord = [&](std::size_t x, std::size_t y) {
    const std::size_t cell = y * width_ + x;
    std::uint32_t word = flowWordOf(value[cell], folded);
    const Point here{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
      const std::optional<Point> next = neighbourInside(here, kNeighbourOffsets[d], maxX, maxY);
      const bool open =
          next &&
          value[static_cast<std::size_t>(next->y) * width_ + static_cast<std::size_t>(next->x)] != kBlockedCell &&
          allowed(cell, d);
      if (!open) word |= kNoMove << (3 * d);
    }
    return word;
  };
  for (std::size_t y = firstRow; y < endRow; ++y) {
    const bool edgeRow = y == 0 || y + 1 == height_;
    for (std::size_t x = 0; x < width_; ++x) {
      const std::size_t cell = y * width_ + x;
      if (value[cell] == kBlockedCell) {
        word_[cell] = kRockWord;
      } else if (edgeRow || x == 0 || x + 1 == width_) {
        word_[cell] = edgeWord(x, y);
      } else {
        // Inside the edge every neighbour lies in the rectangle, at a fixed offset.
        std::uint32_t word = flowWordOf(value[cell], folded);
        for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
          const bool rock = value[static_cast<std::ptrdiff_t>(cell) + step_[d]] == kBlockedCell;
          word |= (rock || !allowed(cell, d) ? kNoMove : 0u) << (3 * d);
        }
        word_[cell] = word;
      }
    }
  }
}

void CellSweep::buildWordsInto(std::span<const std::int32_t> values, std::size_t firstRow, std::size_t endRow) {
  const std::int32_t maxX = static_cast<std::int32_t>(width_) - 1;
  const std::int32_t maxY = static_cast<std::int32_t>(height_) - 1;
  const std::int32_t* const value = values.data();
  const bool folded = rules_.foldedAngles;
  const bool cornerRule = !rules_.cornerCutting;
  for (std::size_t y = firstRow; y < endRow; ++y) {
    const bool edgeRow = y == 0 || y + 1 == height_;
    for (std::size_t x = 0; x < width_; ++x) {
      const std::size_t cell = y * width_ + x;
      if (value[cell] == kBlockedCell) {
        word_[cell] = kRockWord;
        continue;
      }
      const bool edge = edgeRow || x == 0 || x + 1 == width_;
      const Point here{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      std::uint32_t word = 0;
      for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
        // Inside the edge every neighbour lies in the rectangle, at a fixed offset.
        std::optional<std::size_t> from;
        if (!edge) {
          from = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + step_[d]);
        } else if (const std::optional<Point> next = neighbourInside(here, kNeighbourOffsets[d], maxX, maxY)) {
          from = static_cast<std::size_t>(next->y) * width_ + static_cast<std::size_t>(next->x);
        }
        bool open = from && value[*from] != kBlockedCell;
        // The diagonal in from the neighbour passes between the same two
        // cells as the one out to it, both inside when the neighbour is.
        if (open && cornerRule && isDiagonal(d)) {
          const auto at = static_cast<std::ptrdiff_t>(cell);
          open = value[at + step_[kAxisParts[d][0]]] != kBlockedCell &&
                 value[at + step_[kAxisParts[d][1]]] != kBlockedCell;
        }
        word |= (open ? intoIndex(d, value[*from], folded) : kNoMove) << (3 * d);
      }
      word_[cell] = word;
    }
  }
}

void CellSweep::offer(std::size_t cell, double cost) {
  if (cell >= cells_ || word_[cell] == kRockWord) {
    throw std::invalid_argument("a source of a cell sweep must be an open cell of the rectangle");
  }
  double& label = label_[margin_ + cell];
  if (!(cost < label)) return;  // given twice
  label = cost;
  queue_.pushAny(static_cast<std::uint32_t>(cell), cost);
}

void CellSweep::runFrom(std::span<const std::size_t> sources, const Limits& limits, Tactic tactic) {
  checkStops(limits);
  for (const std::size_t source : sources) offer(source, 0.0);
  settleBy(tactic, limits);
}

void CellSweep::runFromSeeds(std::span<const Seed> seeds, const Limits& limits, Tactic tactic) {
  checkStops(limits);
  for (const Seed& seed : seeds) {
    // Dearer seeds would land beyond the band ring the queue starts with.
    if (!(seed.cost >= 0.0 &&
          (queue_.heap != nullptr ? seed.cost < kUnreached : seed.cost * queue_.scale <= QueueShape::kRingSpan))) {
      throw std::invalid_argument("a seed of a cell sweep must cost from 0 to the dearest step the queue spans");
    }
    offer(seed.cell, seed.cost);
  }
  settleBy(tactic, limits);
}

void CellSweep::checkStops(const Limits& limits) const {
  for (const std::size_t cell : limits.stopAt) {
    if (cell >= cells_ || word_[cell] == kRockWord) {
      throw std::invalid_argument("a stop cell of a cell sweep must be an open cell of the rectangle");
    }
  }
}

void CellSweep::settleBy(Tactic tactic, const Limits& limits) {
  maxCost_ = limits.maxCost;
  if (keepOrder_) {
    tactic == Tactic::kDirect ? settleOf<true, true>(limits) : settleOf<false, true>(limits);
  } else {
    tactic == Tactic::kDirect ? settleOf<true, false>(limits) : settleOf<false, false>(limits);
  }
}

template <bool kDirect, bool kKeepOrder>
void CellSweep::settleOf(const Limits& limits) {
  if (queue_.plain()) {
    settleWithFriction<kDirect, kKeepOrder, true>(limits);
  } else {
    settleWithFriction<kDirect, kKeepOrder, false>(limits);
  }
}

template <bool kDirect, bool kKeepOrder, bool kPlainQueue>
void CellSweep::settleWithFriction(const Limits& limits) {
  if (double_ != nullptr) {
    settle<kDirect, kKeepOrder, kPlainQueue, double>(limits, double_);
  } else if (single_ != nullptr) {
    settle<kDirect, kKeepOrder, kPlainQueue, float>(limits, single_);
  } else {
    settle<kDirect, kKeepOrder, kPlainQueue, void>(limits, nullptr);
  }
}

template <bool kDirect, bool kKeepOrder, bool kPlainQueue, typename Friction>
void CellSweep::settle(const Limits& limits, const Friction* friction) {
  double* const label = label_.data() + margin_;
  const std::uint32_t* const words = word_.data();
  const double* const price = price_.data();
  const std::array<std::ptrdiff_t, 8> step = step_;
  std::uint32_t* const settled = settled_.data();
  std::size_t settledCount = 0;
  std::uint32_t* const lowered = lowered_.data();
  double* const loweredCost = loweredCost_.data();
  std::size_t loweredCount = 0;

  bool stopped = false;
  // Every label in a bucket costs at least its unit, so the run may stop at
  // the first bucket whose unit is above the last unit of the limit.
  const double lastUnit = queue_.lastUnitOf(limits.maxCost);
  const std::int64_t lastUnitBucket =
      lastUnit < 0x1p62 ? static_cast<std::int64_t>(lastUnit) : std::numeric_limits<std::int64_t>::max();
  // The stop cells before `stopsSettled` are settled; settled labels stay so.
  const std::span<const std::size_t> stopAt = limits.stopAt;
  std::size_t stopsSettled = 0;
  // Looked at between buckets, once this many cells are settled: without a
  // progress to tell, never.
  std::size_t nextReport = limits.progress != nullptr ? kSweepProgressEvery : std::numeric_limits<std::size_t>::max();
  BucketQueue queue = queue_;  // a copy in registers, written back at the end

  for (;;) {
    if (queue.unitBits == 0) {
      if (!queue.openNextBand(label)) break;
      continue;
    }
    if (settledCount >= nextReport) [[unlikely]] {
      (*limits.progress)(settledCount);
      nextReport = settledCount + kSweepProgressEvery;
    }
    if (!stopAt.empty()) {
      while (stopsSettled < stopAt.size() && std::signbit(label[stopAt[stopsSettled]])) ++stopsSettled;
      if (stopsSettled == stopAt.size()) {
        stopped = true;
        break;
      }
    }
    const auto position = static_cast<std::size_t>(std::countr_zero(queue.unitBits));
    const bool beyond =
        kPlainQueue ? static_cast<std::int64_t>(queue.band * BucketQueue::kUnitBuckets + position) > lastUnitBucket
                    : queue.unitAt(position) > lastUnit;
    if (beyond) {
      stopped = true;
      break;
    }
    BucketQueue::Bucket& bucket = queue.buckets[position];
    // Steps from this bucket land in later buckets, so it does not grow
    // while it is drained.
    const BucketQueue::Entry* const entries = bucket.entries.get();
    const std::size_t count = bucket.size;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t cell = entries[k].node;
      const double here = entries[k].cost;
      if (here != label[cell]) continue;  // outdated, or settled already
      label[cell] = -here;
      if constexpr (kKeepOrder) settled[settledCount] = cell;
      ++settledCount;
      const std::uint32_t word = words[cell];
      [[maybe_unused]] double frictionHere = 0.0;
      if constexpr (!std::is_void_v<Friction>) frictionHere = static_cast<double>(friction[cell]);
      for (std::size_t d = 0; d < 8; ++d) {
        const std::ptrdiff_t target = static_cast<std::ptrdiff_t>(cell) + step[d];
        double stepPrice = price[(word >> (3 * d)) & 7];
        if constexpr (!std::is_void_v<Friction>) {
          // As the step graph prices the move (either way round: the two
          // frictions' sum does not depend on their order). A "no move" stays
          // +infinity: the friction beyond it is positive.
          stepPrice = frictionStepPrice(stepPrice, frictionHere, static_cast<double>(friction[target]));
        }
        const double through = here + stepPrice;
        const double present = label[target];
        if constexpr (kDirect) {
          if (through < present) {
            label[target] = through;
            queue.put<kPlainQueue>(static_cast<std::uint32_t>(target), through);  // a later bucket than this one
          }
        } else {
          // Branch-free; a "no move" writes back the label it read.
          lowered[loweredCount] = static_cast<std::uint32_t>(target);
          loweredCost[loweredCount] = through;
          loweredCount += through < present ? 1 : 0;
          label[target] = std::min(through, present);
        }
      }
      if (loweredCount >= kLoweredBatch) {
        for (std::size_t j = 0; j < loweredCount; ++j) queue.put<kPlainQueue>(lowered[j], loweredCost[j]);
        loweredCount = 0;
      }
    }
    bucket.size = 0;
    queue.unitBits &= ~(std::uint64_t{1} << position);
    for (std::size_t j = 0; j < loweredCount; ++j) queue.put<kPlainQueue>(lowered[j], loweredCost[j]);
    loweredCount = 0;
  }
  queue_ = queue;
  settledCount_ = settledCount;
  if (stopped) dropQueued();
}

void CellSweep::linkSettled(std::span<std::uint8_t> backlink, std::span<std::int32_t> allocation) const {
  if (backlink.size() != cells_ || !(allocation.empty() || allocation.size() == cells_) ||
      (direction_ == SweepDirection::kToTargets && allocation.empty())) {
    throw std::invalid_argument("a cell sweep links into a backlink per cell, and toward targets an allocation");
  }
  if (double_ != nullptr) {
    linkSettledBy(backlink, allocation, double_);
  } else if (single_ != nullptr) {
    linkSettledBy(backlink, allocation, single_);
  } else {
    linkSettledBy<void>(backlink, allocation, nullptr);
  }
}

template <typename Friction>
void CellSweep::linkRows(std::size_t firstRow, std::size_t endRow, std::uint8_t* links, const Friction* friction,
                         std::atomic<bool>& unpriced) const {
  const double* const label = label_.data() + margin_;
  const bool toTargets = direction_ == SweepDirection::kToTargets;
  const auto costAt = [&](std::ptrdiff_t cell) {
    const double cost = std::fabs(label[cell]);
    return cost > maxCost_ ? kUnreached : cost;
  };
  for (std::size_t at = firstRow * width_; at < endRow * width_; ++at) {
    const auto cell = static_cast<std::ptrdiff_t>(at);
    const double cost = costAt(cell);
    links[at] = kNoLink;
    if (cost == 0 || cost == kUnreached) continue;  // a source, rock, unreached or beyond the limit
    unsigned exact = 0;
    for (std::size_t d = 0; d < kNeighbourOffsets.size(); ++d) {
      // The cell the step links to, and the move between the two in the
      // word of that cell: from sources its move in direction d; toward
      // targets the move into it from this cell. Rock, unreached cells and
      // the margins cost +infinity; a move off the rectangle's side (onto
      // the next or previous row) is "no move" in the word.
      const std::ptrdiff_t other = toTargets ? cell + step_[d] : cell - step_[d];
      const double otherCost = costAt(other);
      if (otherCost == kUnreached) continue;
      double stepPrice = price_[(word_[static_cast<std::size_t>(other)] >> (3 * (toTargets ? reverseOf(d) : d))) & 7];
      if constexpr (!std::is_void_v<Friction>) {
        // As the sweep priced it, settling `other` and offering this cell.
        stepPrice =
            frictionStepPrice(stepPrice, static_cast<double>(friction[other]), static_cast<double>(friction[cell]));
      }
      if (otherCost + stepPrice != cost) continue;
      exact |= 1u << d;
      if (!toTargets) break;  // the first in order
    }
    if (exact == 0) unpriced = true;
    links[at] = toTargets ? static_cast<std::uint8_t>(exact) : static_cast<std::uint8_t>(std::countr_zero(exact));
  }
}

template <typename Friction>
void CellSweep::linkSettledBy(std::span<std::uint8_t> backlink, std::span<std::int32_t> allocation,
                              const Friction* friction) const {
  // First, a band of rows a thread, each reached cell's exact steps, which
  // depend on the costs alone: from sources the first of them, toward
  // targets (where the allocation chooses) all of them as bits.
  std::atomic<bool> unpriced{false};
  {
    const std::size_t workers = std::min<std::size_t>(threads_, std::max<std::size_t>(1, height_ / 64));
    std::atomic<std::size_t> nextBand{0};
    const auto linkBands = [&] {
      for (std::size_t band = nextBand++; band < workers; band = nextBand++) {
        linkRows(height_ * band / workers, height_ * (band + 1) / workers, backlink.data(), friction, unpriced);
      }
    };
    const std::vector<std::jthread> helpers = startHelpers(static_cast<unsigned>(workers - 1), linkBands);
    linkBands();
  }
  if (unpriced) throw std::logic_error("a reached cell has no neighbour that prices it");
  if (allocation.empty()) return;
  // Then, in the order settled (the cell a step links to a unit or more
  // cheaper, so settled before), the allocations, and toward targets the
  // step of several whose cell has the least allocation, then the first.
  const double* const label = label_.data() + margin_;
  const bool toTargets = direction_ == SweepDirection::kToTargets;
  for (std::size_t k = 0; k < settledCount_; ++k) {
    const std::uint32_t cell = settled_[k];
    std::uint8_t& link = backlink[cell];
    if (!toTargets) {
      if (link != kNoLink) allocation[cell] = allocation[static_cast<std::size_t>(cell - step_[link])];
      continue;
    }
    const double cost = std::fabs(label[cell]);
    if (cost == 0 || cost > maxCost_) continue;
    unsigned exact = link;
    std::size_t chosen = static_cast<std::size_t>(std::countr_zero(exact));
    std::int32_t least = allocation[static_cast<std::size_t>(cell + step_[chosen])];
    for (exact &= exact - 1; exact != 0; exact &= exact - 1) {
      const auto d = static_cast<std::size_t>(std::countr_zero(exact));
      const std::int32_t other = allocation[static_cast<std::size_t>(cell + step_[d])];
      if (other < least) {
        chosen = d;
        least = other;
      }
    }
    link = static_cast<std::uint8_t>(chosen);
    allocation[cell] = least;
  }
}

void CellSweep::dropQueued() { queue_.dropAll(label_.data() + margin_, kUnreached); }

std::vector<double> CellSweep::takeCosts() {
  // Unsettled labels are +infinity: a run that stopped dropped its queue.
  std::vector<double> costs = std::move(label_);
  std::memmove(costs.data(), costs.data() + margin_, cells_ * sizeof(double));
  costs.resize(cells_);
  for (double& cost : costs) {
    cost = std::fabs(cost);
    // The last bucket settled may hold costs a fraction above the limit.
    if (cost > maxCost_) cost = kUnreached;
  }
  return costs;
}

}  // namespace quorvane
