#include "room_for_values.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tessarilkex::room {
namespace {

// What the allocator adds to each value's block: its header and the
// rounding of its size (16 bytes each in glibc), and a page when the block
// is a mapping of its own, as values of kBlockEachFromBits and more are.
constexpr std::uint64_t kBlockOverhead = 64;
constexpr std::uint64_t kPage = 4096;

// What the allocator may ask the system for beyond a request when its heap
// grows: glibc's top pad (M_TOP_PAD, 128 KiB by default) and a page of
// rounding. With it the small blocks GMP asks for around the values (a limb
// for a small constant, a block a realloc moves to) fit too.
constexpr std::uint64_t kGrowthMargin = std::uint64_t{128} * 1024 + kPage;

// a * b + c, or nothing past what a size_t holds.
bool bytesFor(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out) && !__builtin_add_overflow(out, c, &out) &&
         out <= SIZE_MAX;
}

// Values of this many bits (2 MiB) and more are asked for one block each, up
// to kBlocksMax of them: GMP's blocks of that size are mappings of their own
// (or, past the allocator's raised threshold, pieces of its heap), and a
// call costs a hundred microseconds or more. Smaller ones are asked for in
// one block: its first release raises the allocator's thresholds to its
// size, so that later ones, and GMP's values, are served from the heap and
// never trimmed back to the system between calls (blocks of their own
// would trim it at every call and make every value fault its pages in
// afresh: four times the cost of fscx at 2^20 bits).
constexpr std::uint64_t kBlockEachFromBits = std::uint64_t{1} << 24;
constexpr unsigned kBlocksMax = 8;

// The most one check asks the allocator for: past 2^47 bytes (the user
// address space) nothing fits, and AddressSanitizer's allocator ends the
// process on a request past 2^40 bytes (unless told to return null) where
// glibc's returns null.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kLargestProbe = std::uint64_t{1} << 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t kLargestProbe = std::uint64_t{1} << 40;
#else
constexpr std::uint64_t kLargestProbe = std::uint64_t{1} << 47;
#endif
#else
constexpr std::uint64_t kLargestProbe = std::uint64_t{1} << 47;
#endif

// One block of `bytes`, freed at once. volatile: the compiler may not drop
// an allocation that is only freed.
void probe(std::size_t bytes) {
  void* volatile block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  std::free(block);
}

}  // namespace

void checkRoomForValues(std::uint64_t bits, unsigned values) {
  if (bits > kMaxValueBits) throw std::bad_alloc();
  // Each value: its limbs and two more (a shift's spare, 2^s itself), and
  // its block's overhead.
  const bool blockEach = bits >= kBlockEachFromBits && values <= kBlocksMax;
  const std::uint64_t bytesPerValue =
      (bits / 64 + 3) * 8 + kBlockOverhead + (blockEach ? kPage : 0);
  std::uint64_t bytes = 0;
  if (!bytesFor(bytesPerValue, values, kGrowthMargin, bytes) || bytes > kLargestProbe)
    throw std::bad_alloc();
  // From the allocator GMP's default functions use, freed at once: it
  // counts what the allocator holds free as well as what the system can
  // still give. Large values are asked for one block each, as GMP asks for
  // them, so that the free pieces a heap holds count as they will for GMP;
  // small ones, and many, in one block.
  if (!blockEach) {
    probe(static_cast<std::size_t>(bytes));
    return;
  }
  std::array<void*, kBlocksMax + 1> blocks{};
  std::size_t taken = 0;
  const auto release = [&] {
    while (taken > 0) std::free(blocks[--taken]);
  };
  for (std::size_t i = 0; i <= values; ++i) {
    blocks[taken] =
        std::malloc(static_cast<std::size_t>(i < values ? bytesPerValue : kGrowthMargin));
    if (blocks[taken] == nullptr) {
      release();
      throw std::bad_alloc();
    }
    ++taken;
  }
  release();
}

void checkRoomForBytes(std::uint64_t bytes) {
  if (bytes == 0) return;
  // The same question as for values, of the same allocator: a block of
  // them all and the heap's growth margin, freed at once.
  std::uint64_t total = 0;
  if (!bytesFor(bytes, 1, kGrowthMargin, total) || total > kLargestProbe) throw std::bad_alloc();
  probe(static_cast<std::size_t>(total));
}

void requireRoomForBasis(std::uint64_t bits, std::uint64_t count) {
  if (bits > kMaxValueBits) throw std::bad_alloc();
  // Each value: its limbs, two more, its block's overhead; and its mpz_t in
  // the vector.
  const std::uint64_t bytesPerValue = (bits / 64 + 3) * 8 + kBlockOverhead + sizeof(mpz_class);
  std::uint64_t bytes = 0;
  if (!bytesFor(bytesPerValue, count, 0, bytes)) throw std::bad_alloc();
  checkRoomForBytes(bytes);
}

}  // namespace tessarilkex::room
