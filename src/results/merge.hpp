// Merging shard results files into the single-machine results file.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// Writes `output` (atomically) as the header once, then the rows of every
// shard file in the order given. Each shard must start with the results
// header and end with a complete row. Throws InputError for a bad shard and
// OutputError when `output` cannot be written.
void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output);

}  // namespace quorvane
