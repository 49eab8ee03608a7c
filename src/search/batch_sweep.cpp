// Label correction for a batch of sources, lanes side by side.
#include "search/batch_sweep.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvane {
namespace {

// The lanes of one chunk as one value, in pairs: where the compiler offers
// vector types, each pair is one 128-bit register (every 64-bit x86 and ARM
// processor has them), else plain doubles the loops go through.
#if defined(__GNUC__)
using LanePair = double __attribute__((vector_size(2 * sizeof(double))));
#else
// The fallback needs only what lesser() and eitherBelow() use. Its two adjacent doubles have the
// same layout as the vector type, so loadPair() and storePair() serve both.
struct LanePair {
  double lane[2];
  LanePair operator+(double price) const { return {{lane[0] + price, lane[1] + price}}; }
};
#endif
// Copying bytes asks for no alignment beyond that of a double, so a pair may start at any label.
inline LanePair loadPair(const double* from) {
  LanePair pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}
inline void storePair(double* to, LanePair pair) { std::memcpy(to, &pair, sizeof pair); }

// Lane by lane, the lesser of `least` and `offered` plus `price`.
inline LanePair lesser(LanePair least, LanePair offered, double price) {
#if defined(__GNUC__)
  const LanePair sum = offered + price;
  // The comparison gives a mask per lane, and the choice follows it lane by lane. With least {5,
  // inf}, offered {3, inf} and price 1.5 the result is {4.5, inf}: a tie, infinity included, keeps
  // the old label.
  return sum < least ? sum : least;
#else
  for (std::size_t i = 0; i < 2; ++i) least.lane[i] = std::min(least.lane[i], offered.lane[i] + price);
  return least;
#endif
}

// Whether either lane of `a` is below the same lane of `b`.
inline bool eitherBelow(LanePair a, LanePair b) {
#if defined(__GNUC__)
  const auto below = a < b;
  // A true lane of the mask is -1 and a false one 0, so the OR is nonzero when at least one lane
  // is below.
  return (below[0] | below[1]) != 0;
#else
  return a.lane[0] < b.lane[0] || a.lane[1] < b.lane[1];
#endif
}

}  // namespace

BatchSweep::BatchSweep(const StepGraph& graph) : graph_(graph) {}

bool BatchSweep::prepare(const std::atomic<bool>& stop) {
  const std::size_t nodes = graph_.nodeCount();
  const auto stopped = [&stop](std::size_t done) {
    return done % kStopCheckEvery == 0 && stop.load(std::memory_order_relaxed);
  };
  // Moves into node n are counted one place up, at n + 1, so that the running sum leaves the start
  // of n's moves at n. In-degrees 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
  firstIn_.assign(nodes + 1, 0);
  for (StepGraph::NodeId from = 0; from < nodes; ++from) {
    if (stopped(from)) return false;
    for (const StepGraph::PackedMove move : graph_.movesFrom(from)) ++firstIn_[StepGraph::targetOf(move) + 1];
  }
  for (std::size_t node = 0; node < nodes; ++node) firstIn_[node + 1] += firstIn_[node];
  inFrom_.resize(firstIn_[nodes]);
  inPrice_.resize(firstIn_[nodes]);
  // A cursor per node, starting at its first slot and moving on as slots fill; firstIn_ itself
  // must keep the starts for visit().
  std::vector<std::uint32_t> next(firstIn_.begin(), firstIn_.end() - 1);
  for (StepGraph::NodeId from = 0; from < nodes; ++from) {
    if (stopped(from)) return false;
    for (std::size_t m = graph_.firstMove()[from]; m < graph_.firstMove()[from + 1]; ++m) {
      const std::uint32_t slot = next[StepGraph::targetOf(graph_.moves()[m])]++;
      inFrom_[slot] = from;
      inPrice_[slot] = graph_.priceOfMoveAt(m);
    }
  }
  label_ = std::make_unique_for_overwrite<double[]>(nodes * kLanes);
  stale_.resize(nodes);
  // Set last: after a stop part way the flag is still false, and the next call counts again from
  // zeros.
  prepared_ = true;
  return true;
}

bool BatchSweep::halted(const std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_relaxed)) return true;
  // Once set, this stays true until setDeadline() is called, so later calls halt as well.
  if (deadline_ && ThreadCpuClock::now() > *deadline_) overran_ = true;
  return overran_;
}

bool BatchSweep::warmUp(const std::atomic<bool>& stop) {
  if (!prepared_ && !prepare(stop)) return false;
  return clearLabels(stop);
}

bool BatchSweep::clearLabels(const std::atomic<bool>& stop) {
  const std::size_t nodes = graph_.nodeCount();
  for (std::size_t begin = 0; begin < nodes; begin += kStopCheckEvery) {
    if (halted(stop)) return false;
    const std::size_t end = std::min(nodes, begin + kStopCheckEvery);
    std::fill(label_.get() + begin * kLanes, label_.get() + end * kLanes, kUnreached);
    std::fill(stale_.begin() + static_cast<std::ptrdiff_t>(begin), stale_.begin() + static_cast<std::ptrdiff_t>(end),
              ChunkMask{0});
  }
  return true;
}

bool BatchSweep::run(std::span<const StepGraph::NodeId> sources, std::span<const StepGraph::NodeId> order,
                     const std::atomic<bool>* stop) {
  assert(sources.size() <= kLanes && order.size() == graph_.nodeCount());
  const std::atomic<bool> neverStop{false};
  const std::atomic<bool>& stopFlag = stop != nullptr ? *stop : neverStop;
  if (!prepared_ && !prepare(stopFlag)) return false;
  if (!clearLabels(stopFlag)) return false;
  // Every other label is +infinity, which no move lowers: only the sources'
  // out-neighbours, in the sources' chunks, can be lowered at first.
  for (std::size_t lane = 0; lane < sources.size(); ++lane) {
    label_[sources[lane] * kLanes + lane] = 0.0;
    // Lane 5 is in chunk 1, so its bit is 2. The marks are ORed in because sources in different
    // chunks may share an out-neighbour.
    const auto chunk = static_cast<ChunkMask>(1u << (lane / kChunk));
    for (const StepGraph::PackedMove move : graph_.movesFrom(sources[lane])) stale_[StepGraph::targetOf(move)] |= chunk;
  }
  bool forwards = true;
  for (;;) {
    const PassOutcome outcome = pass(order, forwards, stopFlag);
    if (outcome != PassOutcome::kLowered) return outcome == PassOutcome::kSettled;
    forwards = !forwards;
  }
}

BatchSweep::PassOutcome BatchSweep::pass(std::span<const StepGraph::NodeId> order, bool forwards,
                                         const std::atomic<bool>& stop) {
  bool lowered = false;
  const std::size_t count = order.size();
  // In stretches, with a look at the flag between them: nothing added to the loop over nodes.
  for (std::size_t begin = 0; begin < count; begin += kStopCheckEvery) {
    if (halted(stop)) return PassOutcome::kStopped;
    const std::size_t end = std::min(count, begin + kStopCheckEvery);
    for (std::size_t k = begin; k < end; ++k) {
      // Backwards, with 10 nodes, k = 0 takes order[9] and k = 9 takes order[0].
      const StepGraph::NodeId node = order[forwards ? k : count - 1 - k];
      const ChunkMask stale = stale_[node];
      if (stale == 0) continue;
      // Cleared before the out-neighbours are marked: a move from the node to itself would
      // otherwise lose its mark.
      stale_[node] = 0;
      const ChunkMask chunks = visit(node, stale);
      if (chunks == 0) continue;
      lowered = true;
      // Out-neighbours still ahead in this direction take the new label in this same pass; those
      // already passed wait for the next one, which runs the other way and meets them sooner.
      for (const StepGraph::PackedMove move : graph_.movesFrom(node)) stale_[StepGraph::targetOf(move)] |= chunks;
    }
  }
  // If nothing was lowered, no mark was added and every old one was cleared, so no node is left
  // stale.
  return lowered ? PassOutcome::kLowered : PassOutcome::kSettled;
}

BatchSweep::ChunkMask BatchSweep::visit(StepGraph::NodeId node, ChunkMask stale) {
  double* const own = label_.get() + node * kLanes;
  const std::uint32_t firstMove = firstIn_[node];
  const std::uint32_t endMove = firstIn_[node + 1];
  ChunkMask lowered = 0;
  while (stale != 0) {
    const int chunk = std::countr_zero(stale);
    // Drops the lowest set bit, the chunk just taken: 0b0110 gives chunk 1, then 0b0100 gives
    // chunk 2.
    stale &= static_cast<ChunkMask>(stale - 1);
    const std::size_t offset = static_cast<std::size_t>(chunk) * kChunk;
    double* const mine = own + offset;
    static_assert(kChunk == 4, "a chunk is two pairs of lanes");
    LanePair low = loadPair(mine);
    LanePair high = loadPair(mine + 2);
    for (std::uint32_t m = firstMove; m < endMove; ++m) {
      const double* theirs = label_.get() + inFrom_[m] * kLanes + offset;
      const double price = inPrice_[m];
      low = lesser(low, loadPair(theirs), price);
      high = lesser(high, loadPair(theirs + 2), price);
    }
    // The stored labels are still the old ones here, so the comparison has to come before the
    // stores. Only a real decrease reports the chunk; reporting equal labels would keep marking
    // neighbours, and the passes might not end.
    if (eitherBelow(low, loadPair(mine)) || eitherBelow(high, loadPair(mine + 2))) {
      storePair(mine, low);
      storePair(mine + 2, high);
      lowered |= static_cast<ChunkMask>(1u << chunk);
    }
  }
  return lowered;
}

}  // namespace quorvane
