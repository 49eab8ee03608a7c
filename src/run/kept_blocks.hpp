// Where a job's blocks go (one source's rows at a time, in order), how the
// finished ones survive a failure or a stop, and how the answer is moved into
// place once the last one is written.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace quorvane {

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Writes the block so that it survives the process. Throws OutputError.
  virtual void writeBlock(std::string_view rows) = 0;
};

// A sink whose finished blocks survive a failure or a stop: keep() leaves
// them, and what vouches for them, for --resume.
class KeptBlocks : public BlockSink {
 public:
  // Never throws.
  virtual void keep() noexcept = 0;
  // Blocks written, earlier runs' included.
  virtual std::size_t blocks() const = 0;
};

// The answer of a job while its blocks are written: a file of its own, or
// the job's rows of a matrix that its shards share.
class JobOutput : public KeptBlocks {
 public:
  // Whether it continues what an interrupted run of the job left.
  virtual bool resumed() const = 0;
  // Of the blocks kept from an interrupted run, those of sources that reach
  // no target.
  virtual std::size_t unreachedKept() const = 0;
  // Whether the answer is in place already (a shard run again once the
  // matrix its job shares is whole): nothing is computed or written then,
  // and finish() only says so.
  virtual bool alreadyInPlace() const { return false; }
  // After the last block: puts the answer where the user asked (or, for a
  // shard of a shared matrix that others have yet to complete, leaves its
  // rows recorded) and says so on `out`. Throws OutputError.
  virtual void finish(std::ostream& out) = 0;
};

}  // namespace quorvane
