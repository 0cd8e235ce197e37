#include "fscx/fscx_one_pass.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fscx/word_bits.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARILKEX_HAVE_AVX2_LOOP 1
#endif

namespace tessarilkex::words {
namespace {

// The walk is compiled once for each loop, in a function of its own for the
// AVX2 one, so that every piece of it inlines into that function and runs
// with its instruction set: no switch between the two within a call.
#define WALK_INLINE __attribute__((always_inline)) inline

// Vectors up to this many words are walked one word at a time: the straight
// loops' set-up costs more than they save there (BM_FscxFast and
// BM_RevolveFast at 256 and 512 bits).
constexpr std::size_t kOneByOneWordsMax = 4;

// The vector's words away from its ends run through a straight loop; the few
// words near the ends and near where an operand runs out are made one by one
// here, where every boundary is known.
class Walk {
 public:
  WALK_INLINE Walk(const Layout& layout, std::span<const Word> a, std::span<const Word> b)
      : n_(layout.words),
        pad_(layout.pad),
        topBit_(static_cast<unsigned>((layout.bits - 1) % kWordBits)),
        topMask_(layout.topMask) {
    std::size_t aWords = std::min(a.size(), n_);
    std::size_t bWords = std::min(b.size(), n_);
    if (aWords < bWords) {
      std::swap(a, b);
      std::swap(aWords, bWords);
    }
    longer_ = a.data();
    longerWords_ = aWords;
    shorter_ = b.data();
    shorterWords_ = bWords;
    firstBit_ = input(0) & 1;
    lastBit_ = (input(static_cast<std::ptrdiff_t>(n_) - 1) >> topBit_) & 1;
  }

  std::size_t words() const { return n_; }
  unsigned pad() const { return pad_; }
  const Word* longer() const { return longer_; }
  const Word* shorter() const { return shorter_; }
  std::size_t longerWords() const { return longerWords_; }
  std::size_t shorterWords() const { return shorterWords_; }

  // Word k of v = a ^ b: zero outside the vector, its top word clean.
  WALK_INLINE Word input(std::ptrdiff_t k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= n_) return 0;
    const auto i = static_cast<std::size_t>(k);
    Word w = (i < longerWords_ ? longer_[i] : 0) ^ (i < shorterWords_ ? shorter_[i] : 0);
    if (i == n_ - 1) w &= topMask_;
    return w;
  }

  // Word k of M(v), zero below the vector.
  WALK_INLINE Word mixed(std::ptrdiff_t k) const {
    return k < 0 ? 0 : mixedAt(k, input(k - 1), input(k), input(k + 1));
  }

  // Output words n - 1 - k for k in [from, to), each the window of M(v) at
  // bit 64k - pad, reversed; each input word is read once.
  WALK_INLINE void outputs(std::size_t from, std::size_t to, Word* out) const {
    const auto first = static_cast<std::ptrdiff_t>(from);
    Word below = input(first - 1);
    Word here = input(first);
    Word previous = mixed(first - 1);
    for (auto k = first; k < static_cast<std::ptrdiff_t>(to); ++k) {
      const Word above = input(k + 1);
      const Word m = mixedAt(k, below, here, above);
      out[n_ - 1 - static_cast<std::size_t>(k)] =
          reverseWord((m << pad_) | shiftRightComplement(previous, pad_));
      previous = m;
      below = here;
      here = above;
    }
  }

 private:
  // Word k of M(v) from words k - 1 .. k + 1 of v. The plain shifts by one
  // treat the vector as a line; the two bits that wrap around the ends of
  // the cycle are added at words 0 and n - 1.
  WALK_INLINE Word mixedAt(std::ptrdiff_t k, Word below, Word here, Word above) const {
    Word m = mixWord(below, here, above);
    if (static_cast<std::size_t>(k) == n_ - 1) m = (m & topMask_) ^ (firstBit_ << topBit_);
    if (k == 0) m ^= lastBit_;
    return m;
  }

  std::size_t n_;
  unsigned pad_;
  unsigned topBit_;
  Word topMask_;
  Word firstBit_;  // bit 0 of v
  Word lastBit_;   // bit s - 1 of v
  const Word* longer_;
  std::size_t longerWords_;
  const Word* shorter_;
  std::size_t shorterWords_;
};

// A straight stretch: output words n - 1 - k for k in [from, to), with
// `mixedBefore` word from - 1 of M(v). The loop reads a[k] (and b[k] when
// kBoth) for k in [from - 1, to], so from >= 1, and M(v) needs no end
// correction in the stretch. Returns word to - 1 of M(v).
template <bool kBoth>
WALK_INLINE Word input(const Word* a, const Word* b, std::size_t k) {
  if constexpr (kBoth) {
    return a[k] ^ b[k];
  } else {
    return a[k];
  }
}

template <bool kBoth>
WALK_INLINE Word stretchScalar(const Word* a, const Word* b, Word* out, std::size_t n,
                               std::size_t from, std::size_t to, unsigned pad, Word mixedBefore) {
  const auto in = [a, b](std::size_t k) { return input<kBoth>(a, b, k); };
  Word below = in(from - 1);
  Word here = in(from);
  Word previous = mixedBefore;
  for (std::size_t k = from; k < to; ++k) {
    const Word above = in(k + 1);
    const Word m = mixWord(below, here, above);
    out[n - 1 - k] = reverseWord((m << pad) | shiftRightComplement(previous, pad));
    previous = m;
    below = here;
    here = above;
  }
  return previous;
}

// The portable straight loop: stretchScalar two words at a time in GCC's
// generic vectors, which the compiler maps to whatever the target has (SSE2
// on any x86-64, NEON on arm64) without naming an instruction set. Each
// vector holds words k, k + 1; the output pair lands at n - 2 - k with its
// two words swapped, so each pair is bit-reversed as one 128-bit value.
using Pair = Word __attribute__((vector_size(16)));
using Lanes32 = std::uint32_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(16)));

#if defined(__clang__)
#define SHUFFLE_CONSTANT(v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#else
#define SHUFFLE_CONSTANT(v, ...) __builtin_shuffle(v, decltype(v){__VA_ARGS__})
#endif

WALK_INLINE Pair loadPair(const Word* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <bool kBoth>
WALK_INLINE Pair inputPair(const Word* a, const Word* b, std::size_t k) {
  if constexpr (kBoth) {
    return loadPair(a + k) ^ loadPair(b + k);
  } else {
    return loadPair(a + k);
  }
}

// How a pair is bit-reversed: by byte tables where the target has a byte
// shuffle (SSSE3, NEON), else by mask-and-shift steps.
enum class Reversal { tables, steps };

// The 128 bits of x in the opposite order.
template <Reversal kReversal>
WALK_INLINE Pair reversePair(Pair x) {
  if constexpr (kReversal == Reversal::tables) {
    // The bytes reversed, then each byte's bits through two nibble tables.
    Bytes bytes = SHUFFLE_CONSTANT(reinterpret_cast<Bytes>(x), 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                   5, 4, 3, 2, 1, 0);
    const Bytes reversed = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const Bytes reversedHigh = reversed << 4;
    const Bytes low = bytes & 0x0f;
    const Bytes high = bytes >> 4;
#if defined(__clang__)
    bytes = __builtin_shufflevector(reversedHigh, low) | __builtin_shufflevector(reversed, high);
#else
    bytes = __builtin_shuffle(reversedHigh, low) | __builtin_shuffle(reversed, high);
#endif
    return reinterpret_cast<Pair>(bytes);
  } else {
    // The bits within each byte by three steps, then the 16 bytes in the
    // opposite order: the four 32-bit lanes reversed, then the halves of
    // each lane and the bytes of each half swapped (SSE2 has no byte
    // shuffle, and compilers lower a 16-bit lane shuffle lane by lane).
    const auto swapBits = [](Pair v, unsigned shift, Word mask) {
      const Pair m = {mask, mask};
      return ((v >> shift) & m) | ((v & m) << shift);
    };
    x = swapBits(x, 1, 0x5555555555555555U);
    x = swapBits(x, 2, 0x3333333333333333U);
    x = swapBits(x, 4, 0x0f0f0f0f0f0f0f0fU);
    Lanes32 quarters = SHUFFLE_CONSTANT(reinterpret_cast<Lanes32>(x), 3, 2, 1, 0);
    quarters = (quarters << 16) | (quarters >> 16);
    Lanes16 halves = reinterpret_cast<Lanes16>(quarters);
    halves = (halves << 8) | (halves >> 8);
    return reinterpret_cast<Pair>(halves);
  }
}

template <Reversal kReversal, bool kBoth, bool kPadded>
WALK_INLINE Word stretchPairs(const Word* a, const Word* b, Word* out, std::size_t n,
                              std::size_t from, std::size_t to, unsigned pad, Word mixedBefore) {
  Pair previous = {0, mixedBefore};
  std::size_t k = from;
#pragma GCC unroll 2
  for (; k + 2 <= to; k += 2) {
    // Words k - 1, k and k + 1, k + 2 of v; words k, k + 1 are the middle of the two.
    const Pair below = inputPair<kBoth>(a, b, k - 1);
    const Pair above = inputPair<kBoth>(a, b, k + 1);
#if defined(__clang__)
    const Pair here = __builtin_shufflevector(below, above, 1, 2);
#else
    const Pair here = __builtin_shuffle(below, above, Pair{1, 2});
#endif
    const Pair m = here ^ ((here << 1) | (below >> 63)) ^ ((here >> 1) | (above << 63));
    Pair window = m;
    if constexpr (kPadded) {
      // Words k - 1, k of M(v): the top word of the previous pair, then m's first.
#if defined(__clang__)
      const Pair lower = __builtin_shufflevector(previous, m, 1, 2);
#else
      const Pair lower = __builtin_shuffle(previous, m, Pair{1, 2});
#endif
      window = (m << pad) | (lower >> (kWordBits - pad));
    }
    previous = m;
    const Pair reversed = reversePair<kReversal>(window);
    std::memcpy(out + (n - 2 - k), &reversed, sizeof reversed);
  }
  return stretchScalar<kBoth>(a, b, out, n, k, to, pad, previous[1]);
}

template <Reversal kReversal, bool kBoth>
WALK_INLINE Word stretchVector(const Word* a, const Word* b, Word* out, std::size_t n,
                               std::size_t from, std::size_t to, unsigned pad, Word mixedBefore) {
  return pad == 0 ? stretchPairs<kReversal, kBoth, false>(a, b, out, n, from, to, pad, mixedBefore)
                  : stretchPairs<kReversal, kBoth, true>(a, b, out, n, from, to, pad, mixedBefore);
}

// The reversal the build's own target allows.
#if defined(__SSSE3__) || defined(__ARM_NEON)
constexpr Reversal kNativeReversal = Reversal::tables;
#else
constexpr Reversal kNativeReversal = Reversal::steps;
#endif

#undef SHUFFLE_CONSTANT

#if defined(TESSARILKEX_HAVE_AVX2_LOOP)

#define AVX2_FUNCTION __attribute__((target("avx2"), always_inline)) inline

AVX2_FUNCTION __m256i loadWords(const Word* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <bool kBoth>
AVX2_FUNCTION __m256i inputWords(const Word* a, const Word* b, std::size_t k) {
  if constexpr (kBoth) {
    return _mm256_xor_si256(loadWords(a + k), loadWords(b + k));
  } else {
    return loadWords(a + k);
  }
}

// Each 128-bit half bit-reversed, so each pair of words bit-reversed and
// swapped: the bytes reversed within the half, then each byte's bits through
// two nibble tables.
AVX2_FUNCTION __m256i reverseHalves(__m256i x) {
  const __m256i byteOrder = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // reversed(n) for each nibble n, and the same moved to the high nibble.
  const __m256i reversedLow =
      _mm256_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0, 8, 4, 12, 2, 10, 6,
                       14, 1, 9, 5, 13, 3, 11, 7, 15);
  const __m256i reversedHigh = _mm256_slli_epi16(reversedLow, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i bytes = _mm256_shuffle_epi8(x, byteOrder);
  const __m256i low = _mm256_and_si256(bytes, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  return _mm256_or_si256(_mm256_shuffle_epi8(reversedHigh, low),
                         _mm256_shuffle_epi8(reversedLow, high));
}

// stretchScalar four words at a time; the words left over go through the
// scalar loop. kPadded is pad != 0: without a pad each output word is one
// mixed word, and the window across two of them is not formed.
template <bool kBoth, bool kPadded>
AVX2_FUNCTION Word stretchAvx2(const Word* a, const Word* b, Word* out, std::size_t n,
                               std::size_t from, std::size_t to, unsigned pad, Word mixedBefore) {
  const __m128i up = _mm_cvtsi32_si128(static_cast<int>(pad));
  const __m128i down = _mm_cvtsi32_si128(static_cast<int>(kWordBits - pad));
  __m256i previous = _mm256_set_epi64x(static_cast<long long>(mixedBefore), 0, 0, 0);
  std::size_t k = from;
#pragma GCC unroll 2
  for (; k + 4 <= to; k += 4) {
    // Words k - 1 .. k + 2 and k + 1 .. k + 4 of v; words k .. k + 3 are the
    // middle of the two, taken within each 128-bit half.
    const __m256i below = inputWords<kBoth>(a, b, k - 1);
    const __m256i above = inputWords<kBoth>(a, b, k + 1);
    const __m256i here = _mm256_alignr_epi8(above, below, 8);
    const __m256i left = _mm256_sub_epi64(_mm256_add_epi64(here, here),
                                          _mm256_cmpgt_epi64(_mm256_setzero_si256(), below));
    const __m256i right = _mm256_or_si256(_mm256_srli_epi64(here, 1), _mm256_slli_epi64(above, 63));
    const __m256i m = _mm256_xor_si256(_mm256_xor_si256(here, left), right);
    __m256i window = m;
    if constexpr (kPadded) {
      // Lanes k - 1 .. k + 2 of M(v): the top lane of the previous block, then m's first three.
      const __m256i straddle = _mm256_permute2x128_si256(previous, m, 0x21);
      const __m256i lower = _mm256_alignr_epi8(m, straddle, 8);
      window = _mm256_or_si256(_mm256_sll_epi64(m, up), _mm256_srl_epi64(lower, down));
    }
    previous = m;
    // Word k lands at n - 1 - k: the halves, each reversed, stored swapped.
    const __m256i reversed = reverseHalves(window);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (n - 2 - k)),
                     _mm256_castsi256_si128(reversed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (n - 4 - k)),
                     _mm256_extracti128_si256(reversed, 1));
  }
  const auto last = static_cast<Word>(_mm256_extract_epi64(previous, 3));
  return stretchScalar<kBoth>(a, b, out, n, k, to, pad, last);
}

// The straight loops of each kind.
struct Avx2Stretch {
  template <bool kBoth>
  __attribute__((target("avx2"))) Word run(const Word* a, const Word* b, Word* out, std::size_t n,
                                           std::size_t from, std::size_t to, unsigned pad,
                                           Word mixedBefore) const {
    return pad == 0 ? stretchAvx2<kBoth, false>(a, b, out, n, from, to, pad, mixedBefore)
                    : stretchAvx2<kBoth, true>(a, b, out, n, from, to, pad, mixedBefore);
  }
};

#undef AVX2_FUNCTION

#endif

struct PortableStretch {
  template <bool kBoth>
  WALK_INLINE Word run(const Word* a, const Word* b, Word* out, std::size_t n, std::size_t from,
                       std::size_t to, unsigned pad, Word mixedBefore) const {
    return stretchVector<kNativeReversal, kBoth>(a, b, out, n, from, to, pad, mixedBefore);
  }
};

#if defined(TESSARILKEX_HAVE_AVX2_LOOP)
// The same generic vectors built for SSSE3, whose byte shuffle takes the
// reversal's tables.
struct Ssse3Stretch {
  template <bool kBoth>
  __attribute__((target("ssse3"))) Word run(const Word* a, const Word* b, Word* out, std::size_t n,
                                            std::size_t from, std::size_t to, unsigned pad,
                                            Word mixedBefore) const {
    return stretchVector<Reversal::tables, kBoth>(a, b, out, n, from, to, pad, mixedBefore);
  }
};
#endif

// Words k = 0 .. n - 1 in order: one by one up to each straight stretch,
// which needs k >= 1 and reads up to word `to`, below the top word n - 1.
template <class Stretch>
WALK_INLINE void walk(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                      std::span<Word> out) {
  const Walk walk(layout, a, b);
  const std::size_t n = walk.words();
  Word* const po = out.data();
  if (n <= kOneByOneWordsMax) {
    walk.outputs(0, n, po);
    return;
  }
  const Stretch stretch;
  const std::size_t end = n - 2;
  const std::size_t both = walk.shorterWords();
  const std::size_t one = walk.longerWords();
  std::size_t k = 0;
  // Both operands present: reads up to word `to` <= both - 1.
  std::size_t from = 1;
  std::size_t to = std::min(both > 0 ? both - 1 : 0, end);
  if (from < to) {
    walk.outputs(k, from, po);
    stretch.template run<true>(walk.longer(), walk.shorter(), po, n, from, to, walk.pad(),
                               walk.mixed(static_cast<std::ptrdiff_t>(from) - 1));
    k = to;
  }
  // The longer one alone: reads from word both on.
  from = std::max(both + 1, k);
  to = std::min(one > 0 ? one - 1 : 0, end);
  if (from < to) {
    walk.outputs(k, from, po);
    stretch.template run<false>(walk.longer(), nullptr, po, n, from, to, walk.pad(),
                                walk.mixed(static_cast<std::ptrdiff_t>(from) - 1));
    k = to;
  }
  // Neither: M(v) is zero at k - 1 and k once words k - 2 .. k + 1 of v are.
  from = std::max(one + 2, k);
  to = end;
  if (from < to) {
    walk.outputs(k, from, po);
    std::fill(po + (n - to), po + (n - from), Word{0});
    k = to;
  }
  walk.outputs(k, n, po);
}

void walkPortable(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                  std::span<Word> out) {
  walk<PortableStretch>(layout, a, b, out);
}

#if defined(TESSARILKEX_HAVE_AVX2_LOOP)
__attribute__((target("ssse3"))) void walkSsse3(const Layout& layout, std::span<const Word> a,
                                                std::span<const Word> b, std::span<Word> out) {
  walk<Ssse3Stretch>(layout, a, b, out);
}

__attribute__((target("avx2"))) void walkAvx2(const Layout& layout, std::span<const Word> a,
                                              std::span<const Word> b, std::span<Word> out) {
  walk<Avx2Stretch>(layout, a, b, out);
}
#endif

}  // namespace

void reverseMixXor(Loop loop, const Layout& layout, std::span<const Word> a,
                   std::span<const Word> b, std::span<Word> out) {
#if defined(TESSARILKEX_HAVE_AVX2_LOOP)
  if (loop == Loop::avx2) {
    walkAvx2(layout, a, b, out);
    return;
  }
  if (loop == Loop::ssse3) {
    walkSsse3(layout, a, b, out);
    return;
  }
#else
  (void)loop;
#endif
  walkPortable(layout, a, b, out);
}

void reverseMixXor(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out) {
  reverseMixXor(bestLoop(), layout, a, b, out);
}

#undef WALK_INLINE

}  // namespace tessarilkex::words
