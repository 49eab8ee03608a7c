// RunIdentity: everything the bytes of a results file depend on, as saved
// beside an interrupted run and compared when it is resumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "search/step_price.hpp"

namespace quorvane {

// The thread count is not part of it: rows come in the same order whatever
// the number of threads.
struct RunIdentity {
  std::uint64_t pointsHash = 0;
  std::string engine;
  int precisionDigits = 6;
  std::string shard;  // "K/N"
  std::size_t openPoints = 0;
  // The question and the answer's form in one line: "csv" for the all-pairs
  // CSV, else the format, the value type and whichever limits and lists apply.
  std::string answer = "csv";
  // The step prices; a line of their own only when they are not the standard
  // ones, so that a run at the standard prices keeps the identity it had
  // before prices could be chosen, and its saved state and manifests with it.
  StepPrices prices = StepPrices();

  friend bool operator==(const RunIdentity&, const RunIdentity&) = default;

  // Lines of text() at the standard prices: the format's name, then one per
  // field; chosen prices add one more, which isPricesLine recognises.
  static constexpr std::size_t kLines = 7;
  static bool isPricesLine(std::string_view line);

  // One "key value" line per field, stable across versions of the state file.
  std::string text() const;
  // Reads text() back; nullopt when the text is not a whole identity.
  static std::optional<RunIdentity> parse(std::string_view text);

  // Why a run saved with `saved` cannot be continued as this one, naming the
  // first field that differs; empty when they are equal.
  std::string firstDifference(const RunIdentity& saved) const;
};

}  // namespace quorvane
