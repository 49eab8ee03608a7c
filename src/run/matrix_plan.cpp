// The one decision of how a matrix is swept, batched and shared out.
#include "run/matrix_plan.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "search/batch_costs.hpp"
#include "system/threads.hpp"

namespace quorvane {
namespace {

// A forced way is returned as asked, even where batchesPay would refuse it; only kAuto weighs the
// costs.
bool batchedAsAsked(const MatrixQuestion& question) {
  switch (question.batching) {
    case SourceBatching::kNone:
      return false;
    case SourceBatching::kMeasured:
    case SourceBatching::kAlwaysBatched:
      return true;
    case SourceBatching::kAuto:
      break;
  }
  return batchesPay(question);
}

// The number of separate sweeps or batches, which caps the useful workers. It reads both flags of
// the plan, so they must be final before the call. The division rounds up: kBatch + 1 sources make
// two pieces.
std::uint64_t piecesOf(const MatrixQuestion& question, const MatrixPlan& plan) {
  if (plan.fromTargets) return question.targets;
  if (plan.batched) return (question.sources + BatchCosts::kBatch - 1) / BatchCosts::kBatch;
  return question.sources;
}

// "SWEEP,BATCH": two positive numbers of seconds.
std::optional<BatchTrial::FakeSeconds> fakeTrialSeconds(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string both(text);
  const std::size_t comma = both.find(',');
  if (comma == std::string::npos) return std::nullopt;
  char* end = nullptr;
  BatchTrial::FakeSeconds fake;
  fake.sweep = std::strtod(both.c_str(), &end);
  // The first number must end exactly at the comma, so "1x,2" is refused.
  if (end != both.c_str() + comma) return std::nullopt;
  fake.batch = std::strtod(both.c_str() + comma + 1, &end);
  // Negated comparisons refuse NaN as well as zero and negatives. An empty number parses as 0 and
  // fails here too, while "0.5,0.25" is taken.
  if (*end != '\0' || !(fake.sweep > 0.0) || !(fake.batch > 0.0)) return std::nullopt;
  return fake;
}

}  // namespace

std::shared_ptr<BatchTrial> makeBatchTrial() {
  return std::make_shared<BatchTrial>(fakeTrialSeconds(std::getenv("QUORVANE_TEST_BATCH_TRIAL")));
}

BatchTrialCounts batchTrialsSoFar() {
  return BatchTrialCounts{BatchTrial::trialsWonByBatches(), BatchTrial::trialsWonBySweeps()};
}

bool batchesPay(const MatrixQuestion& question) {
  if (question.engine != Engine::kFast || question.nearest > 0 || question.cutOff) return false;
  const std::uint64_t batches = (question.sources + BatchCosts::kBatch - 1) / BatchCosts::kBatch;
  // The product is widened to 64 bits before the comparison, so a large thread count cannot wrap
  // it.
  return BatchCosts::stateFits(question.nodes, question.targets) &&
         batches >= std::uint64_t{resolveThreadCount(question.threads)} * BatchCosts::kTrialBatches;
}

AllPairsShape shapeOf(const MatrixQuestion& question, const MatrixRoom& room, const MatrixPlan& plan) {
  AllPairsShape shape;
  shape.size = question.size;
  shape.sources = question.sources;
  shape.targets = question.targets;
  shape.blockBytes = room.blockBytes;
  // This changes only the estimate; planMatrix still takes its workers from the question's
  // threads.
  shape.threads = room.countedThreads != 0 ? room.countedThreads : question.threads;
  shape.batched = plan.batched;
  shape.friction = room.friction;
  return shape;
}

MatrixPlan planMatrix(const MatrixQuestion& question, const MatrixRoom& room) {
  MatrixPlan plan;
  plan.batched = batchedAsAsked(question);
  if (question.engine == Engine::kFast && question.sweeps != SweepOrigin::kSources) {
    // A forced kTargets skips the memory estimate. Otherwise shapeOf reads plan.batched, which
    // must therefore be set first.
    plan.fromTargets = question.sweeps == SweepOrigin::kTargets ||
                       sweepsFromTargetsChosen(shapeOf(question, room, plan), question.nearest, room.held);
  }
  // The targets' sweeps take no batches of sources.
  if (plan.fromTargets) plan.batched = false;
  // No pieces still gives one worker, and 3 targets on 8 threads give 3.
  plan.workers = static_cast<unsigned>(
      std::clamp<std::uint64_t>(piecesOf(question, plan), 1, resolveThreadCount(question.threads)));
  return plan;
}

}  // namespace quorvane
