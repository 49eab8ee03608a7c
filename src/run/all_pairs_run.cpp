// Parallel, ordered, streamed all-pairs run.
#include "run/all_pairs_run.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "results/unreached_sources.hpp"
#include "run/all_pairs_from_targets.hpp"
#include "run/memory_need.hpp"
#include "run/worker_pool.hpp"
#include "search/batch_costs.hpp"
#include "system/threads.hpp"

namespace quorvane {
namespace {

// The rows of one worker's sources: a sweep per source, or a batch at a time.
class WorkerCosts {
 public:
  WorkerCosts(const CostModel& model, bool batched, SourceBatching batching, std::shared_ptr<BatchTrial> trial) {
    if (!batched) {
      single_ = makeBlockCosts(model);
      return;
    }
    batch_ = std::make_unique<BatchCosts>(model, std::move(trial));
    if (batching == SourceBatching::kAlwaysBatched) batch_->useTactic(BatchCosts::Tactic::kBatched);
  }

  // How many of up to `group` sources the next compute() should be given:
  // one where batches have lost their trial.
  std::size_t sourcesWanted(std::size_t group) const { return batch_ && batch_->wantsBatch() ? group : 1; }

  // Fills rows[k] for open point sources[k] (-1 for no answer). Returns
  // false if `stop` became set before the rows were complete.
  bool compute(std::span<const std::size_t> sources, std::span<const std::span<double>> rows,
               const std::atomic<bool>& stop) {
    if (single_) return single_->compute(sources.front(), rows.front(), stop);
    // A stopped batch leaves its rows incomplete; none of its blocks is written.
    return batch_->compute(sources, rows, -1.0, &stop);
  }

 private:
  std::unique_ptr<BlockCosts> single_;
  std::unique_ptr<BatchCosts> batch_;
};

// The plan positions from `first` to `end` in the order the workers take
// them: consecutive chunks of `chunk` positions, each regrouped so that
// every kBatch of it in turn (ascending within) are neighbours in the graph.
std::vector<std::size_t> batchedPositions(const CostModel& model, const AnswerPlan& plan, std::size_t first,
                                          std::size_t end, std::size_t chunk) {
  const std::span<const std::size_t> sources(plan.sources.data() + first, end - first);
  // One walk of the graph ranks every source; each chunk sorts by that rank.
  const std::vector<std::size_t> walk = batchOrder(model, sources);
  std::vector<std::size_t> rank(sources.size());
  for (std::size_t r = 0; r < walk.size(); ++r) rank[walk[r]] = r;
  std::vector<std::size_t> positions(sources.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  for (std::size_t from = 0; from < positions.size(); from += chunk) {
    const auto begin = positions.begin() + static_cast<std::ptrdiff_t>(from);
    const auto stop = positions.begin() + static_cast<std::ptrdiff_t>(std::min(from + chunk, positions.size()));
    std::sort(begin, stop, [&rank](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
    for (auto batch = begin; batch < stop; batch += std::min<std::ptrdiff_t>(BatchCosts::kBatch, stop - batch)) {
      std::sort(batch, batch + std::min<std::ptrdiff_t>(BatchCosts::kBatch, stop - batch));
    }
  }
  for (std::size_t& p : positions) p += first;
  return positions;
}

// What one worker holds for the whole run.
struct WorkerBuffers {
  WorkerBuffers(const CostModel& model, const AnswerText& answer, SourceBatching batching, std::size_t group,
                std::shared_ptr<BatchTrial> trial)
      : engine(model, group > 1, batching, std::move(trial)),
        encoder(answer),
        costs(group * answer.plan().targets.size()),
        rows(group),
        positions(group),
        sources(group) {
    const std::size_t n = answer.plan().targets.size();
    for (std::size_t k = 0; k < group; ++k) rows[k] = std::span<double>(costs).subspan(k * n, n);
  }
  WorkerCosts engine;
  BlockEncoder encoder;
  std::vector<double> costs;
  std::vector<std::span<double>> rows;
  std::vector<std::size_t> positions;
  std::vector<std::size_t> sources;
  std::vector<char> text;
};

// The pool's jobs: the sources after the kept ones (one, or a batch), in
// claim order; each batch's blocks are encoded in plan order and handed to
// the ordered sink, no block more than a window ahead of the writer. The
// lowest unwritten block's owner can always go on: jobs are handed out in
// order and a chunk never spans more than the window, so the run cannot
// lock up however the threads interleave.
class SourceJobs {
 public:
  SourceJobs(const CostModel& model, const AnswerText& answer, const AllPairsOptions& options, std::size_t group,
             std::size_t window, OrderedBlocks& sink)
      : model_(model),
        answer_(answer),
        options_(options),
        group_(group),
        endSource_(answer.plan().sources.size()),
        sink_(sink) {
    if (group_ > 1) {
      claimOrder_ = batchedPositions(model, answer.plan(), options.blocksKept, endSource_, window);
    }
  }

  std::size_t jobCount() const { return (endSource_ - options_.blocksKept + group_ - 1) / group_; }

  // A worker's buffers, made on its own thread (std::bad_alloc where there
  // is no memory for them: the workers that have theirs go on).
  WorkerJob makeWorker() const {
    auto held = std::make_shared<WorkerBuffers>(model_, answer_, options_.batching, group_, trial_);
    return [this, held](std::size_t job) { run(*held, job); };
  }

 private:
  void run(WorkerBuffers& held, std::size_t job) const {
    const std::size_t firstClaim = job * group_;
    const std::size_t count = std::min(group_, endSource_ - options_.blocksKept - firstClaim);
    for (std::size_t k = 0; k < count; ++k) held.positions[k] = positionOf(firstClaim + k);
    // Where batches have lost their trial, one source at a time: its row is
    // still in the caches when it is encoded.
    const std::size_t step = held.engine.sourcesWanted(count);
    for (std::size_t from = 0; from < count; from += step) {
      const std::size_t taken = std::min(step, count - from);
      if (!sink_.awaitRoom(held.positions[from]) || !computeClaimed(held, from, taken)) return;
      for (std::size_t k = from; k < from + taken; ++k) {
        const std::size_t position = held.positions[k];
        if (k > from && !sink_.awaitRoom(position)) return;
        const std::size_t length = held.encoder.encode(position, held.rows[k], held.text);
        sink_.deliver(position, held.text, length, reachesNoTarget(answer_, position, held.rows[k]));
      }
    }
  }

  // The rows of the `count` sources claimed from the `first`; false if the
  // run was stopped first.
  bool computeClaimed(WorkerBuffers& held, std::size_t first, std::size_t count) const {
    const std::vector<std::size_t>& planSources = answer_.plan().sources;
    for (std::size_t k = first; k < first + count; ++k) held.sources[k] = planSources[held.positions[k]];
    return held.engine.compute(std::span<const std::size_t>(held.sources.data() + first, count),
                               std::span<const std::span<double>>(held.rows.data() + first, count),
                               options_.stop != nullptr ? *options_.stop : noStop_);
  }

  // The plan position of the claim-th source taken after the kept ones.
  std::size_t positionOf(std::size_t claim) const {
    return claimOrder_.empty() ? options_.blocksKept + claim : claimOrder_[claim];
  }

  const CostModel& model_;
  const AnswerText& answer_;
  const AllPairsOptions& options_;
  const std::size_t group_;  // sources computed together: 1, or a batch
  const std::size_t endSource_;
  OrderedBlocks& sink_;
  const std::atomic<bool> noStop_{false};
  const std::shared_ptr<BatchTrial> trial_ = makeBatchTrial();  // the workers' one trial of batches against sweeps
  std::vector<std::size_t> claimOrder_;  // batched: plan positions after the kept ones, in claim order
};

}  // namespace

bool sourcesInBatches(const CostModel& model, SourceBatching batching, std::size_t sources, unsigned threads) {
  const CostQuestion& question = model.question();
  MatrixQuestion asked;
  asked.nodes = model.grid().openPoints().size();
  asked.sources = sources;
  asked.targets = question.targets.size();
  asked.engine = model.engine();
  asked.nearest = question.nearest;
  asked.cutOff = question.maxCost < std::numeric_limits<double>::infinity();
  asked.threads = threads;
  asked.batching = batching;
  asked.sweeps = SweepOrigin::kSources;
  return planMatrix(asked, MatrixRoom{}).batched;
}

AllPairsOutcome runAllPairs(const CostModel& model, const AnswerText& answer, BlockSink& out, PairsObserver& progress,
                            const AllPairsOptions& options) {
  if (options.fromTargets) return runAllPairsFromTargets(model, answer, out, progress, options);
  const std::size_t n = answer.plan().targets.size();
  const std::size_t endSource = answer.plan().sources.size();
  const std::size_t resumeSource = options.blocksKept;
  progress.resumeAt(resumeSource * n);
  if (resumeSource >= endSource) return AllPairsOutcome{resumeSource, false, 0};
  const bool batched = sourcesInBatches(model, options.batching, endSource, options.threads);
  const std::size_t group = batched ? BatchCosts::kBatch : 1;
  const std::size_t groups = (endSource - resumeSource + group - 1) / group;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(options.threads), groups));
  // One by one: from two to sixteen blocks per thread ahead of the writer,
  // within the budget. In batches: a chunk of regrouped sources (a whole
  // number of batches), as long as its blocks stay within the budget, and
  // at least one batch per worker and one more.
  const unsigned counted = workersFor(options.threads, groups);  // as the memory estimate counts them
  const std::size_t window =
      batched ? batchedWindow(answer.longestBlockBytes(), counted) : sourceWindow(answer.longestBlockBytes(), counted);
  WorkerPool pool(
      PoolSettings{.jobs = groups, .threads = threads, .callerWorks = true, .stop = options.stop, .start = {}});
  OrderedBlocks sink(out, resumeSource, window, pool,
                     [&progress, n](std::size_t next) { progress.reportBefore(std::uint64_t{next} * n); });
  const SourceJobs jobs(model, answer, options, group, window, sink);
  pool.run([&jobs](const std::atomic<bool>&) { return jobs.makeWorker(); });
  const bool stopped = sink.nextToWrite() < endSource;
  return AllPairsOutcome{sink.nextToWrite(), stopped, sink.markedWritten()};
}

}  // namespace quorvane
