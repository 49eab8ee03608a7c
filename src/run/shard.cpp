// Parsing shard specifications.
#include "run/shard.hpp"

#include <charconv>

namespace quorvane {

std::size_t scaledDown(std::size_t a, std::size_t b, std::size_t c) {
  // a * b / c = a * q + a * r / c with b = q * c + r. The first term is at
  // most b. The second is built bit by bit of a, keeping the remainder
  // below c, so nothing exceeds the type's range.
  const std::size_t q = b / c;
  const std::size_t r = b % c;
  std::size_t quotient = 0;
  std::size_t remainder = 0;
  // remainder + x, reduced modulo c, carrying into the quotient; x < c.
  const auto add = [&](std::size_t x) {
    if (remainder >= c - x) {
      remainder -= c - x;
      ++quotient;
    } else {
      remainder += x;
    }
  };
  for (int bit = static_cast<int>(sizeof(std::size_t) * 8) - 1; bit >= 0; --bit) {
    quotient *= 2;  // a * r / c < a, so doubling stays in range
    add(remainder);
    if (((a >> bit) & 1u) != 0) add(r);
  }
  return a * q + quotient;
}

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
  if (shard.index < 1 || shard.count < 1 || shard.index > shard.count) return std::nullopt;
  return shard;
}

}  // namespace quorvane
