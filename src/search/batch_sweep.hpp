// BatchSweep: least costs from up to kLanes sources at once, by passes of
// label correction over the whole graph in one order shared by all of them.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "search/step_graph.hpp"
#include "system/thread_clock.hpp"

namespace quorvane {

// Where the flow makes cheap paths long and narrow, as in a network of
// drifts, one sweep per source spends most of its time on the queue, not on
// the moves. Here the labels of kLanes sources sit side by side for every
// node, and each visit of a node takes, lane by lane, the least of its own
// label and every in-move's label plus price: plain loops over adjacent
// doubles that the compiler vectorises, and no queue at all. Passes go
// through `order` forwards, then backwards, and so on, visiting only nodes
// an in-neighbour has lowered since their last visit, until a pass lowers
// nothing. An order in which most least-cost paths run forwards (the order
// one source of the batch settled in) ends most batches within a few passes;
// every order gives the same costs.
//
// The costs are the sweep's own, to the bit. Each label is the double sum of
// the step prices along some path from its lane's source, added in path order
// (a visit adds one price to an in-neighbour's label). When a pass lowers
// nothing, no move lowers any label, so by induction along any path, since
// rounding is monotone, no path's sum is below the label: each label is the
// least double sum over all paths, which is what the sweep computes.
//
// Lanes go in chunks of kChunk, and a node remembers which chunks an
// in-neighbour has lowered since its last visit: late passes, where a few
// lanes still settle, touch only those.
//
// One object per thread: its buffers are allocated once, by the first run,
// and reused.
class BatchSweep {
 public:
  static constexpr std::size_t kLanes = 32;
  static constexpr std::size_t kChunk = 4;
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  explicit BatchSweep(const StepGraph& graph);

  // Computes, for each lane i < sources.size() (at most kLanes), the least
  // cost from node sources[i] to every node. `order` lists every node once.
  // Once `stop` (when given) is set, the run ends within a few thousand
  // nodes (of a pass, or of setting up the labels, a few hundred megabytes
  // on a large grid) and returns false, its labels no answer.
  bool run(std::span<const StepGraph::NodeId> sources, std::span<const StepGraph::NodeId> order,
           const std::atomic<bool>* stop = nullptr);

  // Sets up the sweep's memory (the first time) and clears the labels, so
  // that the next run's time is its own work only; false if `stop` was set.
  bool warmUp(const std::atomic<bool>& stop);
  // While set, a run also gives up, as if stopped, once the calling
  // thread's processor time passes `deadline` (looked at where the stop
  // flag is), and overran() then says so.
  void setDeadline(std::optional<ThreadCpuClock::time_point> deadline) {
    deadline_ = deadline;
    overran_ = false;
  }
  bool overran() const { return overran_; }

  // After run(): the least cost from lane `lane`'s source to `node`, or kUnreached.
  double costTo(std::size_t lane, StepGraph::NodeId node) const {
    assert(lane < kLanes && node < graph_.nodeCount());
    return label_[node * kLanes + lane];
  }
  // After run(): the costs to `node` from every lane's source, kLanes side by side.
  const double* labelsOf(StepGraph::NodeId node) const {
    assert(node < graph_.nodeCount());
    return label_.get() + node * kLanes;
  }

 private:
  static constexpr std::size_t kChunks = kLanes / kChunk;
  using ChunkMask = std::uint8_t;
  static_assert(kLanes % kChunk == 0 && kChunks <= 8 * sizeof(ChunkMask), "one bit per chunk");

  // How many places of `order` a pass goes through between looks at the stop flag.
  static constexpr std::size_t kStopCheckEvery = 4096;
  enum class PassOutcome { kSettled, kLowered, kStopped };
  // One pass through `order` in either direction: whether it lowered a
  // label, or was stopped part way.
  PassOutcome pass(std::span<const StepGraph::NodeId> order, bool forwards, const std::atomic<bool>& stop);
  // The first run's set-up: the moves into each node, and the labels' memory.
  // Returns false if `stop` was set part way; the next run starts it again.
  bool prepare(const std::atomic<bool>& stop);
  // Every label +infinity and no node stale; false if `stop` was set part way.
  bool clearLabels(const std::atomic<bool>& stop);
  // Whether the run should end now: `stop` set, or the deadline passed.
  bool halted(const std::atomic<bool>& stop);
  // Lowers what the in-moves can in the chunks of `stale`; returns the chunks lowered.
  ChunkMask visit(StepGraph::NodeId node, ChunkMask stale);

  const StepGraph& graph_;
  // The moves into each node: from firstIn_[n] up to firstIn_[n + 1].
  std::vector<std::uint32_t> firstIn_;
  std::vector<StepGraph::NodeId> inFrom_;
  std::vector<double> inPrice_;
  bool prepared_ = false;
  // Node by node, kLanes labels each; left uninitialised when allocated, so
  // that only clearLabels() touches (and maps) the memory, looking at the
  // stop flag as it goes.
  std::unique_ptr<double[]> label_;
  std::vector<ChunkMask> stale_;  // per node: chunks an in-neighbour lowered since its last visit
  std::optional<ThreadCpuClock::time_point> deadline_;
  bool overran_ = false;
};

}  // namespace quorvane
