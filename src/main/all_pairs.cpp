// Parallel, ordered, streamed all-pairs run.
#include "main/all_pairs.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/threads.hpp"

namespace quorvane {
namespace {

class OrderedRun {
 public:
  OrderedRun(const CostModel& model, const AnswerText& answer, BlockSink& out, ProgressTracker& progress,
             const AllPairsOptions& options, unsigned threads)
      : model_(model),
        answer_(answer),
        out_(out),
        progress_(progress),
        options_(options),
        endSource_(answer.plan().sources.size()),
        window_(2 * static_cast<std::size_t>(threads)),
        slots_(window_),
        nextSource_(options.blocksKept),
        nextToWrite_(nextSource_) {}

  void work() {
    std::unique_ptr<BlockCosts> engine = makeBlockCosts(model_);
    BlockEncoder encoder(answer_);
    std::vector<double> costs(answer_.plan().targets.size());
    std::vector<char> text;
    for (;;) {
      std::size_t source = 0;
      {
        std::unique_lock lock(mutex_);
        if (halted() || nextSource_ >= endSource_) return;
        source = nextSource_++;
        // Bounded memory: never run more than a window ahead of the writer.
        // Timed: a stop request comes from a signal handler, which cannot notify.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return halted() || source < nextToWrite_ + window_; })) {
        }
        if (halted()) return;
      }
      if (!engine->compute(answer_.plan().sources[source], costs, stopFlag())) return;
      const std::size_t length = encoder.encode(source, costs, text);
      std::unique_lock lock(mutex_);
      if (failure_) return;
      Slot& slot = slots_[source % window_];
      std::swap(slot.text, text);  // the slot's old buffer is reused for the next block
      slot.length = length;
      slot.ready = true;
      if (!draining_) drain(lock);
    }
  }

  std::size_t nextToWrite() const { return nextToWrite_; }
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    std::vector<char> text;
    std::size_t length = 0;
    bool ready = false;
  };

  const std::atomic<bool>& stopFlag() const { return options_.stop != nullptr ? *options_.stop : noStop_; }
  bool halted() const { return failure_ != nullptr || stopFlag().load(std::memory_order_relaxed); }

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
  ProgressTracker& progress_;
  const AllPairsOptions& options_;
  const std::size_t endSource_;
  const std::size_t window_;
  const std::atomic<bool> noStop_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t nextSource_;
  std::size_t nextToWrite_;
  bool draining_ = false;
  std::exception_ptr failure_;
};

}  // namespace

AllPairsOutcome runAllPairs(const CostModel& model, const AnswerText& answer, BlockSink& out, ProgressTracker& progress,
                            const AllPairsOptions& options) {
  const std::size_t n = answer.plan().targets.size();
  const std::size_t endSource = answer.plan().sources.size();
  const std::size_t resumeSource = options.blocksKept;
  progress.resumeAt(resumeSource * n);
  if (resumeSource >= endSource) return AllPairsOutcome{resumeSource, false};
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(resolveThreadCount(options.threads), endSource - resumeSource));

  OrderedRun run(model, answer, out, progress, options, threads);
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&run] { run.work(); });
    run.work();
  }
  run.rethrowFailure();
  const bool stopped = run.nextToWrite() < endSource;
  return AllPairsOutcome{run.nextToWrite(), stopped};
}

}  // namespace quorvane
