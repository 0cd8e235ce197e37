#include "size_range.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <thread>
#include <vector>

#include "probability_text.hpp"

namespace tessaril {
namespace {

constexpr std::uint64_t kBlockSizes = 32;
// Enough sizes ahead that a slow one (a tenth of a second among sizes of
// microseconds) does not leave the other threads waiting; a few hundred
// KiB of lines per thread at most.
constexpr std::uint64_t kBlocksAheadPerThread = 64;

// The lines of consecutive sizes, and the library's reasons for the values
// it refused among them.
struct Block {
  std::string lines;
  std::string refusals;
  std::uint64_t refusedSizes = 0;
};

// s = from + offset, in the wrapping arithmetic that C++20 defines.
std::int64_t sizeAt(std::int64_t from, std::uint64_t offset) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + offset);
}

void appendLine(Block& block, std::string_view program, std::int64_t s, std::int64_t p) {
  std::string reason;
  const auto column = [&](const std::function<std::string()>& value) -> std::string {
    try {
      return value();
    } catch (const std::length_error& refused) {
      if (reason.empty()) reason = refused.what();
      return "refused";
    }
  };
  block.lines += std::to_string(s);
  block.lines += tessarilkex::isAgreeingSize(s) ? "\tyes\t" : "\tno\t";
  block.lines += column([&] { return std::to_string(tessarilkex::agreementRank(s)); });
  block.lines += '\t';
  block.lines += column([&] { return log2Text(tessarilkex::agreementLog2Probability(s)); });
  block.lines += '\t';
  block.lines += column([&] { return std::to_string(tessarilkex::unknownKeyBits(s, p)); });
  block.lines += '\n';
  if (reason.empty()) return;
  block.refusals += std::string(program) + ": " + reason + "\n";
  ++block.refusedSizes;
}

// Hands out blocks in order to the workers, no more than `ahead` past the
// one being written, and gives the writer each finished block in turn.
class Pipeline {
 public:
  Pipeline(std::uint64_t blocks, std::uint64_t ahead) : blocks_(blocks), ahead_(ahead) {}

  // The next block to compute; nothing once there is none or the run stops.
  std::optional<std::uint64_t> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || next_ >= blocks_ || next_ < written_ + ahead_; });
    if (stopping_ || next_ >= blocks_) return std::nullopt;
    return next_++;
  }

  void finish(std::uint64_t index, Block block) {
    {
      std::lock_guard lock(mutex_);
      ready_.emplace(index, std::move(block));
    }
    changed_.notify_all();
  }

  void fail(std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(failure);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // The block after the last one written; nothing when a worker failed.
  std::optional<Block> nextToWrite() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || ready_.contains(written_); });
    if (failure_) return std::nullopt;
    const auto it = ready_.find(written_);
    Block block = std::move(it->second);
    ready_.erase(it);
    return block;
  }

  void written() {
    {
      std::lock_guard lock(mutex_);
      ++written_;
    }
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  std::exception_ptr failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  const std::uint64_t blocks_;
  const std::uint64_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ = 0;
  std::uint64_t written_ = 0;
  std::map<std::uint64_t, Block> ready_;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace

std::uint64_t writeRange(std::ostream& out, std::ostream& refusals, std::string_view program,
                         std::int64_t from, std::int64_t to, std::int64_t p, unsigned threads) {
  out << "s\tagreeing\trank\tlog2 probability\tunknown key bits (p = " << p << ")\n";
  // Up to 2^64 sizes: the last offset, not the count, fits in 64 bits.
  const std::uint64_t lastOffset =
      static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  const std::uint64_t blocks = lastOffset / kBlockSizes + 1;
  threads = threads == 0 ? 1 : threads;
  Pipeline pipeline(blocks, kBlocksAheadPerThread * threads);

  const auto work = [&] {
    try {
      while (const std::optional<std::uint64_t> index = pipeline.take()) {
        Block block;
        const std::uint64_t first = *index * kBlockSizes;
        const std::uint64_t last = std::min(first + (kBlockSizes - 1), lastOffset);
        for (std::uint64_t offset = first; offset <= last; ++offset)
          appendLine(block, program, sizeAt(from, offset), p);
        pipeline.finish(*index, std::move(block));
      }
    } catch (...) {
      pipeline.fail(std::current_exception());
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned k = 0; k < threads; ++k) workers.emplace_back(work);

  std::uint64_t refusedSizes = 0;
  for (std::uint64_t index = 0; index < blocks && out; ++index) {
    std::optional<Block> block = pipeline.nextToWrite();
    if (!block) break;
    out << block->lines << std::flush;
    refusals << block->refusals << std::flush;
    refusedSizes += block->refusedSizes;
    pipeline.written();
  }
  pipeline.stop();
  workers.clear();  // joins
  if (const std::exception_ptr failure = pipeline.failure()) std::rethrow_exception(failure);
  return refusedSizes;
}

}  // namespace tessaril
