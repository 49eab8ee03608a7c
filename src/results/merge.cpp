// Shard merging: concatenation with the header kept once, checked.
#include "results/merge.hpp"

#include <cstdio>
#include <string_view>

#include "grid/file_reader.hpp"
#include "grid/input_error.hpp"
#include "results/results_file.hpp"

namespace quorvane {
void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output) {
  ResultsFile merged(output);  // writes the header
  std::string chunk(std::size_t{1} << 20, '\0');
  for (const std::string& shard : shards) {
    ReadFile in = openForReading(shard);
    if (!in) throw InputError("cannot open shard results file \"" + shard + "\"");
    if (!readResultsHeader(in.get())) {
      throw InputError("\"" + shard + "\" is not a results file: it does not start with the results header");
    }
    char last = '\n';
    for (;;) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
      if (got == 0) break;
      merged.write(std::string_view(chunk.data(), got));
      last = chunk[got - 1];
    }
    if (std::ferror(in.get())) throw InputError("cannot read shard results file \"" + shard + "\"");
    if (last != '\n') throw InputError("\"" + shard + "\" ends in an incomplete row");
  }
  merged.commit();
}

}  // namespace quorvane
