// row_format_bench: rows per second for turning (source, target, cost, distance)
// into results text with 6 significant digits, and for formatting plus
// writing that text to a file in large blocks -- the floor under any whole
// run, however fast the searches. Values come from a pool that looks like a
// real run on a 100x100 grid: sums of step prices (some against the flow),
// a few unreachable -1 and zero costs, straight-line distances.
//   FormatDouble         one double per item
//   FormatRow            formatRow into a string buffer, rows per item
//   FormatAndWrite       formatRow into 1 MiB blocks, fwrite to a temporary file
//   ColumnsAndWrite      as the tool's writer: "x,y," texts copied, two
//                        formatDouble calls per row, 1 MiB fwrite blocks
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "results/number_format.hpp"
#include "results/row_text.hpp"
#include "search/step_price.hpp"

namespace {

using namespace quorvane;

constexpr std::size_t kPool = 1 << 16;           // rows of values, cycled
constexpr std::size_t kRowsPerIteration = 4096;  // one source's block on a 64x64 grid
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr long kRewindBytes = 1L << 30;  // keeps the temporary file below 1 GiB
constexpr std::int32_t kSide = 100;

struct Pool {
  std::vector<Point> from, to;
  std::vector<double> cost, distance;
};

const Pool& pool() {
  static const Pool p = [] {
    Pool q;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::int32_t> coord(0, kSide - 1);
    std::uniform_int_distribution<int> steps(0, 60);
    std::uniform_int_distribution<int> across(0, 8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < kPool; ++i) {
      const Point a{coord(rng), coord(rng)};
      const Point b{coord(rng), coord(rng)};
      double c = 0.0;
      const double r = unit(rng);
      if (r < 0.03) {
        c = -1.0;
      } else if (r > 0.01 + 0.03) {
        // Step prices added one at a time, as a search sums them.
        for (int k = steps(rng); k > 0; --k) c += stepPrice(StepClass::kAlong, false);
        for (int k = steps(rng); k > 0; --k) c += stepPrice(StepClass::kAlong, true);
        for (int k = across(rng); k > 0; --k) c += stepPrice(StepClass::kAcross, unit(rng) < 0.5);
        if (unit(rng) < 0.3) c += stepPrice(StepClass::kAgainst, unit(rng) < 0.5);
      }
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      q.from.push_back(a);
      q.to.push_back(b);
      q.cost.push_back(c);
      q.distance.push_back(std::sqrt(dx * dx + dy * dy));
    }
    return q;
  }();
  return p;
}

void BM_FormatDouble(benchmark::State& state) {
  const Pool& p = pool();
  char text[32];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatDouble(text, p.cost[i], Precision{}));
    benchmark::ClobberMemory();
    i = (i + 1) & (kPool - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatDouble);

// One row through the program's row formatter, appended to `buffer`.
void appendRow(std::string& buffer, Point source, Point target, double cost, double distance) {
  char sourceColumns[24];
  char targetColumns[24];
  char row[kMaxRowLength];
  char* end = formatRow(row, std::string_view(sourceColumns, formatPointColumns(sourceColumns, source)),
                        std::string_view(targetColumns, formatPointColumns(targetColumns, target)), cost, Precision{},
                        [&](char* out) { return formatDouble(out, distance, Precision{}); });
  buffer.append(row, end);
}

void BM_FormatRow(benchmark::State& state) {
  const Pool& p = pool();
  std::string buffer;
  buffer.reserve(kBlockBytes + kMaxRowLength);
  std::size_t i = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < kRowsPerIteration; ++r, i = (i + 1) & (kPool - 1)) {
      appendRow(buffer, p.from[i], p.to[i], p.cost[i], p.distance[i]);
      if (buffer.size() >= kBlockBytes) buffer.clear();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRowsPerIteration));
}
BENCHMARK(BM_FormatRow)->Unit(benchmark::kMicrosecond);

// A temporary file (already unlinked) that is emptied again once it passes
// kRewindBytes, so long runs do not fill the disk.
class ScratchFile {
 public:
  ScratchFile() : file_(std::tmpfile()) {}
  ~ScratchFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool ok() const { return file_ != nullptr; }
  bool write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) return false;
    written_ += static_cast<long>(size);
    if (written_ < kRewindBytes) return true;
    written_ = 0;
    return std::fflush(file_) == 0 && ftruncate(fileno(file_), 0) == 0 && std::fseek(file_, 0, SEEK_SET) == 0;
  }
  bool flush() { return std::fflush(file_) == 0; }

 private:
  std::FILE* file_;
  long written_ = 0;
};

void BM_FormatAndWrite(benchmark::State& state) {
  const Pool& p = pool();
  ScratchFile file;
  if (!file.ok()) {
    state.SkipWithError("cannot create a temporary file");
    return;
  }
  std::string buffer;
  buffer.reserve(kBlockBytes + kMaxRowLength);
  std::size_t i = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < kRowsPerIteration; ++r, i = (i + 1) & (kPool - 1)) {
      appendRow(buffer, p.from[i], p.to[i], p.cost[i], p.distance[i]);
      if (buffer.size() >= kBlockBytes) {
        if (!file.write(buffer.data(), buffer.size())) state.SkipWithError("write failed");
        buffer.clear();
      }
    }
  }
  if (!file.write(buffer.data(), buffer.size()) || !file.flush()) state.SkipWithError("write failed");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRowsPerIteration));
}
BENCHMARK(BM_FormatAndWrite)->Unit(benchmark::kMicrosecond);

void BM_ColumnsAndWrite(benchmark::State& state) {
  const Pool& p = pool();
  ScratchFile file;
  if (!file.ok()) {
    state.SkipWithError("cannot create a temporary file");
    return;
  }
  // "x,y," of every pool point, as the tool keeps them for the target columns.
  std::vector<std::string> fromText, toText;
  for (std::size_t i = 0; i < kPool; ++i) {
    fromText.push_back(std::to_string(p.from[i].x) + "," + std::to_string(p.from[i].y) + ",");
    toText.push_back(std::to_string(p.to[i].x) + "," + std::to_string(p.to[i].y) + ",");
  }
  std::vector<char> buffer(kBlockBytes + kMaxRowLength);
  char* out = buffer.data();
  std::size_t i = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < kRowsPerIteration; ++r, i = (i + 1) & (kPool - 1)) {
      std::memcpy(out, fromText[i].data(), fromText[i].size());
      out += fromText[i].size();
      std::memcpy(out, toText[i].data(), toText[i].size());
      out += toText[i].size();
      out = formatDouble(out, p.cost[i], Precision{});
      *out++ = ',';
      out = formatDouble(out, p.distance[i], Precision{});
      *out++ = '\n';
      const auto used = static_cast<std::size_t>(out - buffer.data());
      if (used >= kBlockBytes) {
        if (!file.write(buffer.data(), used)) state.SkipWithError("write failed");
        out = buffer.data();
      }
    }
  }
  if (!file.write(buffer.data(), static_cast<std::size_t>(out - buffer.data())) || !file.flush()) {
    state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRowsPerIteration));
}
BENCHMARK(BM_ColumnsAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
