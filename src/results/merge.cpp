// Shard merging: concatenation with the header kept once, checked; for
// .csv.zst, frames copied as they are, each shard's checked by decompressing.
#include "results/merge.hpp"

#include <zstd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "results/answer_blocks.hpp"
#include "results/atomic_file.hpp"
#include "results/content_hash.hpp"
#include "results/results_file.hpp"
#include "system/error_types.hpp"
#include "system/file_system.hpp"
#include "system/shown_text.hpp"

namespace quorvane {
namespace {

InputError notResults(const std::string& path) {
  return InputError(quotedName(path) + " is not a results file: it does not start with the results header");
}

InputError incompleteRow(const std::string& path) {
  return InputError(quotedName(path) + " ends in an incomplete row");
}

// A CSV shard: the header, which may arrive in pieces, is checked and left
// out of the copy; the last row must end.
class CsvShard {
 public:
  explicit CsvShard(const std::string& path) : path_(path) {}

  std::string_view copied(std::string_view bytes) {
    if (seen_ < kResultsHeader.size()) {
      const std::size_t part = std::min(kResultsHeader.size() - seen_, bytes.size());
      if (bytes.substr(0, part) != kResultsHeader.substr(seen_, part)) throw notResults(path_);
      seen_ += part;
      bytes.remove_prefix(part);
    }
    if (!bytes.empty()) last_ = bytes.back();
    return bytes;
  }

  void finish() const {
    if (seen_ < kResultsHeader.size()) throw notResults(path_);
    if (last_ != '\n') throw incompleteRow(path_);
  }

 private:
  const std::string& path_;
  std::size_t seen_ = 0;
  char last_ = '\n';
};

// A .csv.zst shard, decompressed as it is copied only to check it: its first
// frame must hold just the header, and is left out of the copy; every frame
// after it must be whole and the text end with a complete row.
class CompressedShard {
 public:
  explicit CompressedShard(const std::string& path) : path_(path), text_(ZSTD_DStreamOutSize(), '\0') {
    if (!stream_) throw std::bad_alloc();
  }

  std::string_view copied(std::string_view bytes) {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::size_t from = inHeader_ ? bytes.size() : 0;
    while (in.pos < in.size) {
      ZSTD_outBuffer out{text_.data(), text_.size(), 0};
      const std::size_t left = ZSTD_decompressStream(stream_.get(), &out, &in);
      if (ZSTD_isError(left) != 0) {
        if (inHeader_) throw notResults(path_);
        throw InputError(quotedName(path_) + " holds damaged zstd data: " + ZSTD_getErrorName(left));
      }
      if (out.pos > 0) last_ = text_[out.pos - 1];
      if (inHeader_) header_.append(text_.data(), std::min(out.pos, kResultsHeader.size() + 1 - header_.size()));
      frameOpen_ = left != 0;
      // The stream stops at the end of each frame: here, that of the header.
      if (inHeader_ && !frameOpen_) {
        if (header_ != kResultsHeader) throw notResults(path_);
        inHeader_ = false;
        from = in.pos;
      }
    }
    return bytes.substr(from);
  }

  void finish() const {
    if (inHeader_) throw notResults(path_);
    if (frameOpen_) throw InputError(quotedName(path_) + " ends in an incomplete zstd frame");
    if (last_ != '\n') throw incompleteRow(path_);
  }

 private:
  const std::string& path_;
  std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream_{ZSTD_createDStream(), ZSTD_freeDStream};
  std::string text_;    // decompressed bytes, looked at and dropped
  std::string header_;  // the first frame's text, to one byte past the header
  bool inHeader_ = true;
  bool frameOpen_ = false;
  char last_ = '\n';
};

// Copies the shard at `path`, but for its header, into `merged`, checking it
// on the way as `Shard` does and, where `expected` is given, against the
// recorded length and checksum.
template <typename Shard>
void copyShard(const std::string& path, AtomicFile& merged, const ShardContent* expected, std::string& chunk) {
  FileHandle in;
  if (openForReading(path, in) != 0) throw InputError("cannot open shard results file " + quotedName(path));
  Shard shard(path);
  ContentHash hash;
  std::uint64_t length = 0;
  for (;;) {
    std::size_t got = 0;
    const int error = readSome(in, chunk.data(), chunk.size(), got);
    if (error == EINTR) continue;
    if (error != 0) throw InputError("cannot read shard results file " + quotedName(path) + ": " + errorText(error));
    if (got == 0) break;
    const std::string_view bytes(chunk.data(), got);
    hash.add(bytes);
    merged.write(shard.copied(bytes));
    length += got;
  }
  shard.finish();
  if (expected != nullptr && (expected->length != length || expected->hash != hash.value())) {
    throw InputError(quotedName(path) + " does not match its manifest: it was changed or damaged after its run");
  }
}

}  // namespace

void mergeResultsFiles(const std::vector<std::string>& shards, const std::string& output,
                       const std::vector<ShardContent>& expected, AnswerFormat format) {
  assert(format != AnswerFormat::kNpy);
  const bool compressed = format == AnswerFormat::kCsvZst;
  OutputSet set;
  AtomicFile& merged = set.add(output, "merged results file");
  merged.write(compressed ? compressedResultsHeader() : std::string(kResultsHeader));
  std::string chunk(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < shards.size(); ++i) {
    const ShardContent* recorded = i < expected.size() ? &expected[i] : nullptr;
    if (compressed) {
      copyShard<CompressedShard>(shards[i], merged, recorded, chunk);
    } else {
      copyShard<CsvShard>(shards[i], merged, recorded, chunk);
    }
  }
  set.commit();
}

}  // namespace quorvane
