// The fast and the reference cost engines.
#include "search/cost_engine.hpp"

#include "search/astar.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_price.hpp"

namespace quorvane {

std::optional<Engine> engineFromName(std::string_view name) {
  if (name == "fast") return Engine::kFast;
  if (name == "reference") return Engine::kReference;
  return std::nullopt;
}

const char* engineName(Engine engine) { return engine == Engine::kFast ? "fast" : "reference"; }

CostModel::CostModel(const DenseGrid& grid, Engine engine) : grid_(grid), engine_(engine) {
  if (engine == Engine::kFast) {
    graph_.emplace(grid);
    goalNodes_.reserve(grid.openPoints().size());
    for (const Point p : grid.openPoints()) {
      goalNodes_.push_back(grid.inside(p) ? graph_->nodeOf(grid.indexOf(p)) : StepGraph::kNoNode);
    }
  } else {
    cellMap_.emplace(buildCellMap<PointHash>(grid));
  }
}

class FastBlockCosts final : public BlockCosts {
 public:
  explicit FastBlockCosts(const CostModel& model) : model_(model), sweep_(model.grid_, *model.graph_) {}

  bool compute(std::size_t start, std::span<double> costs, const std::atomic<bool>&) override {
    const DenseGrid& grid = model_.grid_;
    sweep_.run(grid.openPoints()[start], grid.openAngles()[start]);
    const std::vector<StepGraph::NodeId>& nodes = model_.goalNodes_;
    for (std::size_t j = 0; j < costs.size(); ++j) {
      const double c = nodes[j] == StepGraph::kNoNode ? FlowSweep::kUnreached : sweep_.costTo(nodes[j]);
      costs[j] = c == FlowSweep::kUnreached ? -1.0 : c;
    }
    costs[start] = 0.0;  // also for a start outside the rectangle
    return true;
  }

 private:
  const CostModel& model_;
  FlowSweep sweep_;
};

class ReferenceBlockCosts final : public BlockCosts {
 public:
  explicit ReferenceBlockCosts(const CostModel& model) : model_(model) {}

  bool compute(std::size_t start, std::span<double> costs, const std::atomic<bool>& stop) override {
    const DenseGrid& grid = model_.grid_;
    const std::vector<Point>& open = grid.openPoints();
    for (std::size_t j = 0; j < costs.size(); ++j) {
      if (stop.load(std::memory_order_relaxed)) return false;
      costs[j] = aStar(open[start], open[j], grid.maxX(), grid.maxY(), *model_.cellMap_, costFunction).cost;
    }
    return true;
  }

 private:
  const CostModel& model_;
};

std::unique_ptr<BlockCosts> makeBlockCosts(const CostModel& model) {
  if (model.engine() == Engine::kFast) return std::make_unique<FastBlockCosts>(model);
  return std::make_unique<ReferenceBlockCosts>(model);
}

}  // namespace quorvane
