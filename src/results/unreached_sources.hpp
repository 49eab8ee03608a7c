// Which sources of an answer reach no target: told from a block's costs as
// it is computed, or from its bytes as an earlier run wrote them, so that a
// resumed run counts the kept blocks as the run that wrote them would have.
// A source is not its own target here, as it is not among its nearest.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "results/answer_blocks.hpp"

namespace quorvane {

// Whether the plan's source number `i` reaches none of the plan's targets
// but itself, given `costs[j]` for target j (-1 for none, as the driver
// passes them to BlockEncoder::encode).
bool reachesNoTarget(const AnswerText& answer, std::size_t i, std::span<const double> costs);

// The same told from the block that BlockEncoder::encode wrote for source
// `i` in the answer's format. A block that cannot be read (damaged zstd data)
// counts as reaching one: the count stays a lower bound.
bool blockReachesNoTarget(const AnswerText& answer, std::size_t i, std::string_view block);

// The note that `unreached` of `count` `things` (such as "sources", or
// "sources of shard 1/2") reach no target, within `maxCost` if given: one
// line, "quorvane: note: 3 of 210 sources reach no target within the cost
// 50"; empty when none do.
std::string unreachedNote(std::size_t unreached, std::size_t count, std::string_view things,
                          std::optional<double> maxCost = std::nullopt);

}  // namespace quorvane
