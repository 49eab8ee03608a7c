// Cost engines: how one start's block of costs (to every open point) is computed.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/grid.hpp"
#include "search/step_graph.hpp"

namespace quorvane {

enum class Engine {
  kFast,       // one bucket-queue sweep per start prices every goal at once
  kReference,  // one A* search per pair over the hash-map grid; slow, for cross-checks
};

std::optional<Engine> engineFromName(std::string_view name);
const char* engineName(Engine engine);

// Read-only data every worker shares, built once per run.
class CostModel {
 public:
  CostModel(const DenseGrid& grid, Engine engine);

  Engine engine() const { return engine_; }
  const DenseGrid& grid() const { return grid_; }

 private:
  friend class FastBlockCosts;
  friend class ReferenceBlockCosts;

  const DenseGrid& grid_;
  Engine engine_;
  std::optional<StepGraph> graph_;            // fast engine
  std::vector<StepGraph::NodeId> goalNodes_;  // fast engine: node of each open point, kNoNode outside
  std::optional<Grid> cellMap_;               // reference engine
};

// One per worker thread: owns that thread's search buffers.
class BlockCosts {
 public:
  virtual ~BlockCosts() = default;
  // Fills costs[j] with the least cost from open point `start` to open point
  // j: 0 for itself, -1 when unreachable. Returns false, leaving the block
  // incomplete, if `stop` became set part way.
  virtual bool compute(std::size_t start, std::span<double> costs, const std::atomic<bool>& stop) = 0;
};

std::unique_ptr<BlockCosts> makeBlockCosts(const CostModel& model);

}  // namespace quorvane
