// search_only POINTS [direct|batched]: the searches of a whole fast-engine
// run and nothing else; with a second argument, every sweep queues lowered
// labels that way instead of by the measured choice. Loads the points file, builds the grid, the step graph and one
// FlowSweep, then sweeps from every open point in order on one thread.
// Prints search_seconds=<s> to stderr (time inside FlowSweep::run only, as
// the peer programs report theirs) and, to stdout, a checksum of the costs
// reached at open points so that no sweep can be optimised away.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "grid/dense_grid.hpp"
#include "grid/points_file.hpp"
#include "search/flow_sweep.hpp"
#include "search/step_graph.hpp"

int main(int argc, char** argv) {
  using namespace quorvane;
  const std::string_view tactic = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && tactic != "direct" && tactic != "batched")) {
    std::fprintf(stderr, "usage: %s POINTS [direct|batched]\n", argv[0]);
    return 2;
  }
  try {
    const PointsFile file = readPointsFile(argv[1]);
    const DenseGrid grid(file);
    const StepGraph graph(grid, StepPrices());
    FlowSweep sweep(grid, graph);
    if (!tactic.empty()) sweep.useTactic(tactic == "direct" ? FlowSweep::Tactic::kDirect : FlowSweep::Tactic::kBatched);
    const auto& open = grid.openPoints();
    const auto& angles = grid.openAngles();

    std::vector<StepGraph::NodeId> targetNodes;
    for (const Point p : open) {
      if (grid.inside(p)) targetNodes.push_back(graph.nodeOf(grid.indexOf(p)));
    }

    std::chrono::duration<double> searching{0};
    double checksum = 0.0;
    std::size_t reached = 0;
    for (std::size_t s = 0; s < open.size(); ++s) {
      const auto began = std::chrono::steady_clock::now();
      sweep.run(open[s], angles[s]);
      searching += std::chrono::steady_clock::now() - began;
      for (const StepGraph::NodeId node : targetNodes) {
        const double c = sweep.costTo(node);
        if (c != FlowSweep::kUnreached) {
          checksum += c;
          ++reached;
        }
      }
    }
    std::printf("sources=%zu reached=%zu checksum=%.17g\n", open.size(), reached, checksum);
    std::fprintf(stderr, "search_seconds=%.6f\n", searching.count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "search_only: %s\n", e.what());
    return 1;
  }
  return 0;
}
