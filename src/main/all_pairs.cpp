// Parallel, ordered, streamed all-pairs run.
#include "main/all_pairs.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/euclidean_distance.hpp"

namespace quorvane {
namespace {

// "x,y," for every open point, once per run: the goal columns of every block.
class PointColumns {
 public:
  explicit PointColumns(const std::vector<Point>& points) {
    offsets_.reserve(points.size() + 1);
    for (const Point p : points) {
      offsets_.push_back(text_.size());
      text_ += std::to_string(p.x) + "," + std::to_string(p.y) + ",";
    }
    offsets_.push_back(text_.size());
  }
  const char* data(std::size_t i) const { return text_.data() + offsets_[i]; }
  std::size_t size(std::size_t i) const { return offsets_[i + 1] - offsets_[i]; }

 private:
  std::string text_;
  std::vector<std::size_t> offsets_;
};

// The distance column as text. A distance depends only on |dx| and |dy|, so
// when rows far outnumber the cells of the rectangle, the text for every
// offset inside it is formatted once and copied from then on.
class DistanceColumn {
 public:
  DistanceColumn(const DenseGrid& grid, Precision precision) : grid_(grid), precision_(precision) {
    const std::size_t n = grid.openPoints().size();
    const bool worthIt = grid.cellCount() <= kMaxCachedOffsets && n * n > 4 * grid.cellCount() &&
                         precision.digits != kShortestDigits && precision.digits <= 9;
    if (!worthIt) return;
    texts_.resize(grid.cellCount());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const Point offset = grid.pointAt(i);
      Text& t = texts_[i];
      const double d = straightLineDistance(Point{0, 0}, offset);
      t.length = static_cast<std::uint8_t>(formatDouble(t.chars, d, precision) - t.chars);
    }
  }

  char* write(char* out, Point a, Point b) const {
    if (!texts_.empty() && grid_.inside(a) && grid_.inside(b)) {
      const Text& t = texts_[grid_.indexOf(Point{std::abs(a.x - b.x), std::abs(a.y - b.y)})];
      std::memcpy(out, t.chars, sizeof t.chars);
      return out + t.length;
    }
    return formatDouble(out, straightLineDistance(a, b), precision_);
  }

 private:
  static constexpr std::size_t kMaxCachedOffsets = std::size_t{1} << 20;
  struct Text {
    char chars[32];  // formatDouble's room; 9 digits take at most 14 of it
    std::uint8_t length;
  };

  const DenseGrid& grid_;
  Precision precision_;
  std::vector<Text> texts_;
};

// Formats one start's block into a reusable buffer.
std::size_t formatBlock(std::vector<char>& buffer, std::size_t start, const std::vector<Point>& points,
                        const PointColumns& columns, const DistanceColumn& distances,
                        const std::vector<double>& costs, Precision precision) {
  const std::size_t n = points.size();
  if (buffer.size() < n * kMaxRowLength) buffer.resize(n * kMaxRowLength);
  char* p = buffer.data();
  const Point from = points[start];
  for (std::size_t j = 0; j < n; ++j) {
    std::memcpy(p, columns.data(start), columns.size(start));
    p += columns.size(start);
    std::memcpy(p, columns.data(j), columns.size(j));
    p += columns.size(j);
    p = formatDouble(p, costs[j], precision);
    *p++ = ',';
    p = distances.write(p, from, points[j]);
    *p++ = '\n';
  }
  return static_cast<std::size_t>(p - buffer.data());
}

class OrderedRun {
 public:
  OrderedRun(const CostModel& model, ResultsFile& out, ProgressTracker& progress, const AllPairsOptions& options,
             std::size_t endStart, unsigned threads)
      : model_(model),
        out_(out),
        progress_(progress),
        options_(options),
        columns_(model.grid().openPoints()),
        distances_(model.grid(), options.precision),
        endStart_(endStart),
        window_(2 * static_cast<std::size_t>(threads)),
        slots_(window_),
        nextStart_(options.firstStart + options.startsAlreadyWritten),
        nextToWrite_(nextStart_) {}

  void work() {
    const std::size_t n = model_.grid().openPoints().size();
    std::unique_ptr<BlockCosts> engine = makeBlockCosts(model_);
    std::vector<double> costs(n);
    std::vector<char> text;
    for (;;) {
      std::size_t start = 0;
      {
        std::unique_lock lock(mutex_);
        if (halted() || nextStart_ >= endStart_) return;
        start = nextStart_++;
        // Bounded memory: never run more than a window ahead of the writer.
        // Timed: a stop request comes from a signal handler, which cannot notify.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return halted() || start < nextToWrite_ + window_; })) {
        }
        if (halted()) return;
      }
      if (!engine->compute(start, costs, stopFlag())) return;
      const std::size_t length = formatBlock(text, start, model_.grid().openPoints(), columns_, distances_,
                                             costs, options_.precision);
      std::unique_lock lock(mutex_);
      if (failure_) return;
      Slot& slot = slots_[start % window_];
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
    const std::size_t n = model_.grid().openPoints().size();
    draining_ = true;
    for (Slot* slot = &slots_[nextToWrite_ % window_]; slot->ready && !failure_;
         slot = &slots_[nextToWrite_ % window_]) {
      lock.unlock();
      std::exception_ptr failure;
      try {
        out_.write(std::string_view(slot->text.data(), slot->length));
        out_.flush();  // whole blocks reach the file: an interrupted run resumes after them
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
      progress_.reportBefore((nextToWrite_ - options_.firstStart) * n);
      changed_.notify_all();
    }
    draining_ = false;
    changed_.notify_all();
  }

  const CostModel& model_;
  ResultsFile& out_;
  ProgressTracker& progress_;
  const AllPairsOptions& options_;
  const PointColumns columns_;
  const DistanceColumn distances_;
  const std::size_t endStart_;
  const std::size_t window_;
  const std::atomic<bool> noStop_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t nextStart_;
  std::size_t nextToWrite_;
  bool draining_ = false;
  std::exception_ptr failure_;
};

unsigned resolveThreads(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

AllPairsOutcome runAllPairs(const CostModel& model, ResultsFile& out, ProgressTracker& progress,
                            const AllPairsOptions& options) {
  const std::size_t n = model.grid().openPoints().size();
  const std::size_t endStart = std::min(options.endStart, n);
  const std::size_t resumeStart = options.firstStart + options.startsAlreadyWritten;
  progress.resumeAt((resumeStart - options.firstStart) * n);
  if (resumeStart >= endStart) return AllPairsOutcome{resumeStart, false};
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(resolveThreads(options.threads), endStart - resumeStart));

  OrderedRun run(model, out, progress, options, endStart, threads);
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&run] { run.work(); });
    run.work();
  }
  run.rethrowFailure();
  const bool stopped = run.nextToWrite() < endStart;
  return AllPairsOutcome{run.nextToWrite(), stopped};
}

}  // namespace quorvane
