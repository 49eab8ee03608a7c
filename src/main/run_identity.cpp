// Writing, reading and comparing run identities.
#include "main/run_identity.hpp"

#include <charconv>
#include <sstream>

namespace quorvane {
namespace {

// Version 2 states carry block checksums; an older state is not trusted.
constexpr std::string_view kFirstLine = "quorvane-run 2";

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so "12x" leaves `end` short of the end and fails. Empty text and a value too large
// for Number fail too.
template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string RunIdentity::text() const {
  std::ostringstream out;
  // std::hex stays set on the stream, so std::dec must follow the hash; without it a precision of
  // 10 would be written as "a".
  out << kFirstLine << "\n"
      << "points-hash " << std::hex << pointsHash << std::dec << "\n"
      << "engine " << engine << "\n"
      << "precision " << precisionDigits << "\n"
      << "shard " << shard << "\n"
      << "open-points " << openPoints << "\n"
      << "answer " << answer << "\n";
  return out.str();
}

// Rows must come in the order text() writes them: row 0 is the format line, and row n holds keys[n
// - 1].
std::optional<RunIdentity> RunIdentity::parse(std::string_view text) {
  RunIdentity identity;
  const std::string_view keys[] = {"points-hash", "engine", "precision", "shard", "open-points", "answer"};
  std::size_t line = 0;
  bool ok = true;
  while (!text.empty() && ok) {
    const std::size_t newline = text.find('\n');
    // Without this check, "open-points 1234" cut to "open-points 12" would pass as a smaller
    // number.
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view row = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (line == 0) {
      ok = row == kFirstLine;
    } else if (line <= std::size(keys)) {
      const std::string_view key = keys[line - 1];
      // A match proves the row holds the key and its space, so the substr for the value below
      // starts within it.
      if (row.substr(0, key.size() + 1) != std::string(key) + " ") return std::nullopt;
      const std::string_view value = row.substr(key.size() + 1);
      switch (line) {
        case 1:
          ok = parseNumber(value, identity.pointsHash, 16);
          break;
        case 2:
          identity.engine = value;
          ok = !value.empty();
          break;
        case 3:
          ok = parseNumber(value, identity.precisionDigits);
          break;
        case 4:
          identity.shard = value;
          ok = !value.empty();
          break;
        case 6:
          identity.answer = value;
          ok = !value.empty();
          break;
        // Row 5, open-points.
        default:
          ok = parseNumber(value, identity.openPoints);
          break;
      }
    } else {
      ok = false;  // more lines than an identity has
    }
    ++line;
  }
  static_assert(std::size(keys) + 1 == kLines);
  // Text that ends early but at a line end leaves `ok` true, so the count of rows catches it;
  // empty text gives 0.
  if (!ok || line != kLines) return std::nullopt;
  return identity;
}

// Compares in a fixed order and returns at the first mismatch, quoting the saved value before this
// run's: "it was started with precision 6, this run has precision 8".
std::string RunIdentity::firstDifference(const RunIdentity& saved) const {
  if (saved.pointsHash != pointsHash || saved.openPoints != openPoints) {
    return "the points file has changed since it was interrupted";
  }
  const auto differs = [](const char* key, const std::string& then, const std::string& now) {
    return "it was started with " + std::string(key) + " " + then + ", this run has " + key + " " + now;
  };
  if (saved.engine != engine) return differs("engine", saved.engine, engine);
  if (saved.precisionDigits != precisionDigits) {
    return differs("precision", std::to_string(saved.precisionDigits), std::to_string(precisionDigits));
  }
  if (saved.shard != shard) return differs("shard", saved.shard, shard);
  if (saved.answer != answer) return differs("answer", saved.answer, answer);
  return {};
}

}  // namespace quorvane
