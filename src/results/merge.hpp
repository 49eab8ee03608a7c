// Merging shard results files into the single-machine results file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// What a shard file must be, as its manifest records it.
struct ShardContent {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;  // ContentHash of the whole file, seed 0
};

// Writes `output` (atomically) as the header once, then the rows of every
// shard file in the order given. Each shard must start with the results
// header and end with a complete row and, where `expected` has an entry for
// it, have the recorded length and checksum. Throws InputError for a bad
// shard and OutputError when `output` cannot be written; `output` is then
// as it was.
void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output,
                       const std::vector<ShardContent>& expected = {});

}  // namespace quorvane
