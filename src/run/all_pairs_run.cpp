// Parallel, ordered, streamed all-pairs run.
#include "run/all_pairs_run.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "grid/dense_grid.hpp"
#include "results/unreached_sources.hpp"
#include "run/all_pairs_from_targets.hpp"
#include "run/memory_need.hpp"
#include "search/batch_costs.hpp"
#include "system/threads.hpp"
#include "system/worker_threads.hpp"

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
    if (batching == SourceBatching::kBatchSweep) batch_->useTactic(BatchCosts::Tactic::kBatched);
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

// The workers take sources (one, or a batch) in claim order; each batch's
// blocks are encoded in plan order, and no block more than a window ahead of
// the writer. The lowest unwritten block's owner can always go on: batches
// are claimed in order and a chunk never spans more than the window, so the
// run cannot lock up however the threads interleave.
class OrderedRun {
 public:
  OrderedRun(const CostModel& model, const AnswerText& answer, BlockSink& out, PairsObserver& progress,
             const AllPairsOptions& options, std::size_t group, std::size_t window)
      : model_(model),
        answer_(answer),
        out_(out),
        progress_(progress),
        options_(options),
        group_(group),
        endSource_(answer.plan().sources.size()),
        window_(window),
        slots_(window_),
        nextClaim_(options.blocksKept),
        nextToWrite_(options.blocksKept) {
    if (group_ > 1) {
      claimOrder_ = batchedPositions(model, answer.plan(), options.blocksKept, endSource_, window_);
    }
  }

  // A worker's failure (no memory for its buffers, say) ends the run and is
  // kept for the caller: thrown on a worker's own thread, it would end the
  // process.
  void work() {
    try {
      workOnSources();
    } catch (...) {
      const std::scoped_lock lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  std::size_t nextToWrite() const { return nextToWrite_; }
  std::size_t unreachedWritten() const { return unreachedWritten_; }
  // Once all `workers` have ended: their failure, if any, or the lack of
  // memory that left none of them able to work.
  void rethrowFailure(unsigned workers) const {
    if (failure_) std::rethrow_exception(failure_);
    if (workersWithoutBuffers_ == workers) throw std::bad_alloc();
  }

 private:
  // What one worker holds for the whole run.
  struct WorkerBuffers {
    WorkerBuffers(const CostModel& model, const AnswerText& answer, const AllPairsOptions& options, std::size_t group,
                  std::shared_ptr<BatchTrial> trial)
        : engine(model, group > 1, options.batching, std::move(trial)),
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
  };

  void workOnSources() {
    const std::unique_ptr<WorkerBuffers> held = buffersOrNone();
    if (!held) return;
    std::vector<char> text;
    while (const std::size_t count = claim(*held)) {
      if (!computeClaimed(*held, count)) return;
      for (std::size_t k = 0; k < count; ++k) {
        if (!deposit(*held, k, text)) return;
      }
    }
  }

  // This worker's buffers, or none where there is no memory for them: the
  // workers that have theirs go on.
  std::unique_ptr<WorkerBuffers> buffersOrNone() {
    try {
      return std::make_unique<WorkerBuffers>(model_, answer_, options_, group_, trial_);
    } catch (const std::bad_alloc&) {
      const std::scoped_lock lock(mutex_);
      ++workersWithoutBuffers_;
      return nullptr;
    }
  }

  // Takes the next sources (one, or a batch) into the worker's positions,
  // once the first has room ahead of the writer. Returns how many; 0 when
  // none are left or the run halted.
  std::size_t claim(WorkerBuffers& held) {
    std::unique_lock lock(mutex_);
    if (halted() || nextClaim_ >= endSource_) return 0;
    const std::size_t count = std::min(held.engine.sourcesWanted(group_), endSource_ - nextClaim_);
    for (std::size_t k = 0; k < count; ++k) held.positions[k] = positionOf(nextClaim_ + k);
    nextClaim_ += count;
    return waitForRoom(lock, held.positions[0]) ? count : 0;
  }

  // The rows of the `count` sources claimed; false if the run was stopped first.
  bool computeClaimed(WorkerBuffers& held, std::size_t count) {
    const std::vector<std::size_t>& planSources = answer_.plan().sources;
    for (std::size_t k = 0; k < count; ++k) held.sources[k] = planSources[held.positions[k]];
    return held.engine.compute(std::span<const std::size_t>(held.sources.data(), count),
                               std::span<const std::span<double>>(held.rows.data(), count), stopFlag());
  }

  // Encodes the k-th row claimed and leaves its block in its slot for the
  // writer, writing what is next in order unless another thread does; false
  // once the run halted.
  bool deposit(WorkerBuffers& held, std::size_t k, std::vector<char>& text) {
    const std::size_t position = held.positions[k];
    if (k > 0) {
      std::unique_lock lock(mutex_);
      if (!waitForRoom(lock, position)) return false;
    }
    const std::size_t length = held.encoder.encode(position, held.rows[k], text);
    const bool unreached = reachesNoTarget(answer_, position, held.rows[k]);
    std::unique_lock lock(mutex_);
    if (failure_) return false;
    Slot& slot = slots_[position % window_];
    std::swap(slot.text, text);  // the slot's old buffer is reused for the next block
    slot.length = length;
    slot.unreached = unreached;
    slot.ready = true;
    if (!draining_) drain(lock);
    return true;
  }

  struct Slot {
    std::vector<char> text;
    std::size_t length = 0;
    bool unreached = false;  // the source reaches no target
    bool ready = false;
  };

  const std::atomic<bool>& stopFlag() const { return options_.stop != nullptr ? *options_.stop : noStop_; }
  bool halted() const { return failure_ != nullptr || stopFlag().load(std::memory_order_relaxed); }

  // The plan position of the claim-th source taken.
  std::size_t positionOf(std::size_t claim) const {
    return claimOrder_.empty() ? claim : claimOrder_[claim - options_.blocksKept];
  }

  // Bounded memory: no block is encoded more than a window ahead of the
  // writer. Timed: a stop request comes from a signal handler, which cannot
  // notify. Returns false if the run halted meanwhile.
  bool waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t source) {
    while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return halted() || source < nextToWrite_ + window_; })) {
    }
    return !halted();
  }

  // Writes every ready block that is next in order. One thread drains at a
  // time and writes without the lock, so the others keep depositing; the
  // slot being written is not reused until nextToWrite_ moves past it.
  void drain(std::unique_lock<std::mutex>& lock) {
    const std::size_t n = answer_.plan().targets.size();
    draining_ = true;
    for (Slot* slot = &slots_[nextToWrite_ % window_]; slot->ready && !failure_;
         slot = &slots_[nextToWrite_ % window_]) {
      lock.unlock();
      std::exception_ptr failure;
      try {
        // Whole blocks reach the file: an interrupted run resumes after them.
        out_.writeBlock(std::string_view(slot->text.data(), slot->length));
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        failure_ = failure;
        break;
      }
      slot->ready = false;
      if (slot->unreached) ++unreachedWritten_;
      ++nextToWrite_;
      progress_.reportBefore(nextToWrite_ * n);
      changed_.notify_all();
    }
    draining_ = false;
    changed_.notify_all();
  }

  const CostModel& model_;
  const AnswerText& answer_;
  BlockSink& out_;
  PairsObserver& progress_;
  const AllPairsOptions& options_;
  const std::size_t group_;  // sources computed together: 1, or a batch
  const std::size_t endSource_;
  const std::size_t window_;
  const std::atomic<bool> noStop_{false};
  const std::shared_ptr<BatchTrial> trial_ = makeBatchTrial();  // the workers' one trial of batches against sweeps

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> claimOrder_;  // batched: plan positions after the kept ones, in claim order
  std::size_t nextClaim_;                // counts claims from the first source not kept
  std::size_t nextToWrite_;
  std::size_t unreachedWritten_ = 0;
  bool draining_ = false;
  unsigned workersWithoutBuffers_ = 0;
  std::exception_ptr failure_;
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
  OrderedRun run(model, answer, out, progress, options, group, window);
  unsigned workers = 1;
  {
    const std::vector<std::jthread> helpers = startHelpers(threads - 1, [&run] { run.work(); });
    workers += static_cast<unsigned>(helpers.size());
    run.work();
  }
  run.rethrowFailure(workers);
  const bool stopped = run.nextToWrite() < endSource;
  return AllPairsOutcome{run.nextToWrite(), stopped, run.unreachedWritten()};
}

}  // namespace quorvane
