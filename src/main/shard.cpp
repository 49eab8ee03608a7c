// Parsing shard specifications.
#include "main/shard.hpp"

#include <charconv>

namespace quorvane {

// "2/4" gives index 2 and count 4. The split is at the first slash, so "1/2/3" fails because "2/3"
// is not a whole number.
std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  Shard shard;
  const auto parse = [](std::string_view digits, std::size_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
  };
  if (!parse(text.substr(0, slash), shard.index) || !parse(text.substr(slash + 1), shard.count)) {
    return std::nullopt;
  }
  // Indexes count from 1, so "0/4" and "5/4" are refused while "4/4" is the last shard.
  if (shard.index < 1 || shard.count < 1 || shard.index > shard.count) return std::nullopt;
  return shard;
}

}  // namespace quorvane
