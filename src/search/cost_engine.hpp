// Cost engines: how one source's block of costs (to every open point) is computed.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "search/step_graph.hpp"
#include "search/step_price.hpp"

namespace quorvane {

enum class Engine {
  kFast,       // one bucket-queue sweep per source prices every target at once
  kReference,  // one A* search per pair over the hash-map grid; slow, for cross-checks
};

std::optional<Engine> engineFromName(std::string_view name);
const char* engineName(Engine engine);

// What a run asks of every source it searches from.
struct CostQuestion {
  // The targets, as indices among the grid's open points, in answer order.
  std::vector<std::size_t> targets;
  // Costs above this count as unreachable; the sweep stops once past it.
  double maxCost = std::numeric_limits<double>::infinity();
  // When above 0, only the `nearest` targets of least cost other than the
  // source itself are wanted: the sweep stops once it has settled them, and
  // the others may read as unreachable.
  std::size_t nearest = 0;

  // Every open point of `grid` as a target, no limit: the all-pairs question.
  static CostQuestion allPairs(const DenseGrid& grid);
};

// Read-only data every worker shares, built once per run.
class CostModel {
 public:
  // The question asked of `grid` with its steps priced by `prices`, by either
  // engine. Throws Interrupted once `stop` (when given) is set while the fast
  // engine's step graph is built.
  CostModel(const DenseGrid& grid, Engine engine, CostQuestion question, const StepPrices& prices,
            const std::atomic<bool>* stop = nullptr);
  // Every pair, at the standard prices.
  CostModel(const DenseGrid& grid, Engine engine)
      : CostModel(grid, engine, CostQuestion::allPairs(grid), StepPrices()) {}

  // Whether the fast engine's tables for `grid` build in moments: a caller
  // need not watch for a stop while they are built.
  static bool buildsQuickly(const DenseGrid& grid) { return StepGraph::buildsQuickly(grid); }
  // Builds of the fast engine's tables that a stop ended part way, since the
  // process began: a test's way to see the flag looked at.
  static std::uint64_t interruptedBuilds() { return StepGraph::interruptedBuilds(); }

  Engine engine() const { return engine_; }
  const DenseGrid& grid() const { return grid_; }
  const CostQuestion& question() const { return question_; }
  const StepPrices& prices() const { return prices_; }
  // The fast engine's step graph.
  const StepGraph& stepGraph() const {
    assert(graph_);
    return *graph_;
  }

 private:
  friend class FastBlockCosts;
  friend class BatchCosts;
  friend class ReferenceBlockCosts;

  // Fast engine: fills row[j] with the answer for target j, given the least
  // cost to each node (`costOf(node)`, +infinity when unreached): `noAnswer`
  // where the target has no node, is unreached or is dearer than maxCost.
  template <typename CostOfNode>
  void answerRow(std::span<double> row, const CostOfNode& costOf, double noAnswer) const {
    const double maxCost = question_.maxCost;
    constexpr double kUnreached = std::numeric_limits<double>::infinity();
    // Branch-free: an unreached node reads +infinity, which no cut-off lets through.
    const auto answer = [maxCost, noAnswer](double c) { return c <= maxCost && c != kUnreached ? c : noAnswer; };
    if (targetsAreNodes_) {
      // Every node in order, as in the all-pairs question: one pass the
      // compiler can vectorise.
      for (std::size_t j = 0; j < row.size(); ++j) row[j] = answer(costOf(static_cast<StepGraph::NodeId>(j)));
    } else {
      for (std::size_t j = 0; j < row.size(); ++j) {
        const StepGraph::NodeId node = targetNodes_[j];
        row[j] = answer(node == StepGraph::kNoNode ? kUnreached : costOf(node));
      }
    }
  }

  const DenseGrid& grid_;
  Engine engine_;
  CostQuestion question_;
  StepPrices prices_;
  std::optional<StepGraph> graph_;              // fast engine
  std::vector<StepGraph::NodeId> targetNodes_;  // fast engine: node of each target, kNoNode outside
  bool targetsAreNodes_ = false;                // fast engine: target j is node j, for every node
  std::vector<std::uint8_t> isTarget_;          // fast engine with `nearest`: 1 for each target's node
  std::optional<Grid> cellMap_;                 // reference engine
};

// One per worker thread: owns that thread's search buffers.
class BlockCosts {
 public:
  virtual ~BlockCosts() = default;
  // Fills costs[j] with the least cost from open point `source` to the
  // question's target j: 0 for itself, -1 when unreachable or beyond the
  // question's limits. Returns false, leaving the block incomplete, if
  // `stop` became set part way.
  bool compute(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop) {
    return compute(source, costs, stop, -1.0);
  }
  // The same with `noAnswer` in place of -1 (+infinity for a matrix).
  virtual bool compute(std::size_t source, std::span<double> costs, const std::atomic<bool>& stop, double noAnswer) = 0;
};

std::unique_ptr<BlockCosts> makeBlockCosts(const CostModel& model);

// The answer to a `nearest` question from a block of costs: into `chosen`,
// the positions j of at most `k` reachable targets of least cost (ties by
// position), leaving out every position whose target is `source` itself, in
// cost order.
void chooseNearest(std::span<const double> costs, const std::vector<std::size_t>& targets, std::size_t source,
                   std::size_t k, std::vector<std::size_t>& chosen);

}  // namespace quorvane
