// Merging shard results files into the single-machine results file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/answer_format.hpp"

namespace quorvane {

// What a shard file must be, as its manifest records it.
struct ShardContent {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;  // ContentHash of the whole file, seed 0
};

// Writes `output` (atomically) as the header once, then the rows of every
// shard file in the order given, all in `format`: CSV text, or .csv.zst,
// whose header is a zstd frame of its own as a run writes it, followed by the
// frames after each shard's header frame. Each shard must start with the
// results header (in .csv.zst, a first frame holding just the header) and end
// with a complete row (and frame) and, where `expected` has an entry for it,
// have the recorded length and checksum. Throws InputError for a bad shard
// and OutputError when `output` cannot be written; `output` is then as it
// was. `format` is not kNpy: the shards of a matrix share one file.
void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output,
                       const std::vector<ShardContent>& expected = {}, AnswerFormat format = AnswerFormat::kCsv);

}  // namespace quorvane
