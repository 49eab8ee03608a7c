// Shard manifests: beside each finished shard file, NAME.manifest records
// the run it came from (points file, K/N, precision, engine, step prices) and
// the file's length and checksum, so that merge can put the shards in order
// itself and refuse any that are duplicated, missing, foreign, mixed or
// damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_identity.hpp"

namespace quorvane {

std::string manifestPathFor(const std::string& resultsPath);

// Reads the finished results back from `contentPath` (the partial file about
// to become `resultsPath`) and returns the text of the manifest of
// `resultsPath`, for the caller to write with the results as one set.
// Throws OutputError.
std::string shardManifestText(const RunIdentity& identity, const std::string& contentPath);

// Checks the shards against their manifests and against one another, orders
// them by K and merges them into `output`, in the form its name asks for
// (.csv.zst, else CSV text): a shard of another form is refused. Throws
// InputError naming the shard and the fault, OutputError when `output`
// cannot be written.
void mergeShards(const std::vector<std::string>& shards, const std::string& output);

}  // namespace quorvane
