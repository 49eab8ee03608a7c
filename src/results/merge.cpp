// Shard merging: concatenation with the header kept once, checked.
#include "results/merge.hpp"

#include <cstdio>
#include <string_view>

#include "grid/file_reader.hpp"
#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "system/error_types.hpp"
#include "system/shown_text.hpp"

namespace quorvane {

void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output,
                       const std::vector<ShardContent>& expected) {
  requireReplaceable(output, "merged results file");
  AtomicFile merged(output, "merged results file");
  merged.write(kResultsHeader);
  std::string chunk(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < shards.size(); ++i) {
    const std::string& shard = shards[i];
    ReadFile in = openForReading(shard);
    if (!in) throw InputError("cannot open shard results file " + quotedName(shard));
    if (!readResultsHeader(in.get())) {
      throw InputError(quotedName(shard) + " is not a results file: it does not start with the results header");
    }
    ContentHash hash;
    hash.add(kResultsHeader);
    std::uint64_t length = kResultsHeader.size();
    char last = '\n';
    for (;;) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
      if (got == 0) break;
      const std::string_view bytes(chunk.data(), got);
      merged.write(bytes);
      hash.add(bytes);
      length += got;
      last = chunk[got - 1];
    }
    if (std::ferror(in.get())) throw InputError("cannot read shard results file " + quotedName(shard));
    if (last != '\n') throw InputError(quotedName(shard) + " ends in an incomplete row");
    if (i < expected.size() && (expected[i].length != length || expected[i].hash != hash.value())) {
      throw InputError(quotedName(shard) + " does not match its manifest: it was changed or damaged after its run");
    }
  }
  merged.commit();
}

}  // namespace quorvane
