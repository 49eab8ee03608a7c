// RunIdentity: everything the bytes of a results file depend on, as saved
// beside an interrupted run and compared when it is resumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

  friend bool operator==(const RunIdentity&, const RunIdentity&) = default;

  // Lines of text(): the format's name, then one per field.
  static constexpr std::size_t kLines = 7;

  // One "key value" line per field, stable across versions of the state file.
  std::string text() const;
  // Reads text() back; nullopt when the text is not a whole identity.
  static std::optional<RunIdentity> parse(std::string_view text);

  // Why a run saved with `saved` cannot be continued as this one, naming the
  // first field that differs; empty when they are equal.
  std::string firstDifference(const RunIdentity& saved) const;
};

}  // namespace quorvane
