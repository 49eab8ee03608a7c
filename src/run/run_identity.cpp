// Writing, reading and comparing run identities.
#include "run/run_identity.hpp"

#include <charconv>
#include <sstream>

#include "run/prices_text.hpp"

namespace quorvane {
namespace {

// Version 2 states carry block checksums; an older state is not trusted.
constexpr std::string_view kFirstLine = "quorvane-run 2";
// The keys of the lines after the first, in order.
constexpr std::string_view kKeys[] = {"points-hash", "engine", "precision", "shard", "open-points", "answer"};
static_assert(std::size(kKeys) + 1 == RunIdentity::kLines);
// The key of the line that follows them for a run with chosen prices.
constexpr std::string_view kPricesKey = "prices ";

template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads the value of the field on identity line `line` (1 for kKeys[0]).
bool readField(std::size_t line, std::string_view value, RunIdentity& identity) {
  switch (line) {
    case 1:
      return parseNumber(value, identity.pointsHash, 16);
    case 2:
      identity.engine = value;
      return !value.empty();
    case 3:
      return parseNumber(value, identity.precisionDigits);
    case 4:
      identity.shard = value;
      return !value.empty();
    case 5:
      return parseNumber(value, identity.openPoints);
    default:
      identity.answer = value;
      return !value.empty();
  }
}

// Reads one line of an identity, the `line`-th counted from 0, into `identity`.
bool readLine(std::size_t line, std::string_view row, RunIdentity& identity) {
  if (line == 0) return row == kFirstLine;
  if (line < RunIdentity::kLines) {
    const std::string_view key = kKeys[line - 1];
    return row.size() > key.size() && row.starts_with(key) && row[key.size()] == ' ' &&
           readField(line, row.substr(key.size() + 1), identity);
  }
  if (line > RunIdentity::kLines || !RunIdentity::isPricesLine(row)) return false;  // more lines than an identity has
  const PricesReading reading = readPrices(row.substr(kPricesKey.size()));
  if (reading.prices) identity.prices = *reading.prices;
  return reading.prices.has_value();
}

}  // namespace

bool RunIdentity::isPricesLine(std::string_view line) { return line.starts_with(kPricesKey); }

std::string RunIdentity::text() const {
  std::ostringstream out;
  out << kFirstLine << "\n"
      << "points-hash " << std::hex << pointsHash << std::dec << "\n"
      << "engine " << engine << "\n"
      << "precision " << precisionDigits << "\n"
      << "shard " << shard << "\n"
      << "open-points " << openPoints << "\n"
      << "answer " << answer << "\n";
  if (!prices.standard()) out << kPricesKey << pricesText(prices) << "\n";
  return out.str();
}

std::optional<RunIdentity> RunIdentity::parse(std::string_view text) {
  RunIdentity identity;
  std::size_t line = 0;
  for (; !text.empty(); ++line) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    if (!readLine(line, text.substr(0, newline), identity)) return std::nullopt;
    text.remove_prefix(newline + 1);
  }
  if (line != kLines && line != kLines + 1) return std::nullopt;
  return identity;
}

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
  if (saved.prices != prices) return differs("prices", pricesText(saved.prices), pricesText(prices));
  return {};
}

}  // namespace quorvane
