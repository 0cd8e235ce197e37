#include "fscx_one_pass.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "word_bits.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARILKEX_HAVE_AVX2_LOOP 1
#endif

namespace tessarilkex::words {
namespace {

// The vector's words away from its ends run through a straight loop; the few
// words near the ends and near where an operand runs out are made one by one
// here, where every boundary is known.
class Walk {
 public:
  Walk(const Layout& layout, std::span<const Word> a, std::span<const Word> b)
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
  Word input(std::ptrdiff_t k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= n_) return 0;
    const auto i = static_cast<std::size_t>(k);
    Word w = (i < longerWords_ ? longer_[i] : 0) ^ (i < shorterWords_ ? shorter_[i] : 0);
    if (i == n_ - 1) w &= topMask_;
    return w;
  }

  // Word k of M(v), zero below the vector.
  Word mixed(std::ptrdiff_t k) const {
    return k < 0 ? 0 : mixedAt(k, input(k - 1), input(k), input(k + 1));
  }

  // Output words n - 1 - k for k in [from, to), each the window of M(v) at
  // bit 64k - pad, reversed; each input word is read once.
  void outputs(std::size_t from, std::size_t to, Word* out) const {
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
  Word mixedAt(std::ptrdiff_t k, Word below, Word here, Word above) const {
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
Word stretchPortable(const Word* a, const Word* b, Word* out, std::size_t n, std::size_t from,
                     std::size_t to, unsigned pad, Word mixedBefore) {
  const auto in = [a, b](std::size_t k) { return kBoth ? a[k] ^ b[k] : a[k]; };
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

// stretchPortable four words at a time; the words left over go through the
// portable loop. kPadded is pad != 0: without a pad each output word is one
// mixed word, and the window across two of them is not formed.
template <bool kBoth, bool kPadded>
__attribute__((target("avx2"))) Word stretchAvx2(const Word* a, const Word* b, Word* out,
                                                 std::size_t n, std::size_t from, std::size_t to,
                                                 unsigned pad, Word mixedBefore) {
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
  return stretchPortable<kBoth>(a, b, out, n, k, to, pad, last);
}

#undef AVX2_FUNCTION

bool cpuHasAvx2() {
  return __builtin_cpu_supports("avx2") != 0;
}

#else

bool cpuHasAvx2() {
  return false;
}

#endif

template <bool kBoth>
Word stretch(Loop loop, const Word* a, const Word* b, Word* out, std::size_t n, std::size_t from,
             std::size_t to, unsigned pad, Word mixedBefore) {
#if defined(TESSARILKEX_HAVE_AVX2_LOOP)
  if (loop == Loop::avx2) {
    return pad == 0 ? stretchAvx2<kBoth, false>(a, b, out, n, from, to, pad, mixedBefore)
                    : stretchAvx2<kBoth, true>(a, b, out, n, from, to, pad, mixedBefore);
  }
#else
  (void)loop;
#endif
  return stretchPortable<kBoth>(a, b, out, n, from, to, pad, mixedBefore);
}

}  // namespace

bool hasLoop(Loop loop) {
  return loop == Loop::portable || cpuHasAvx2();
}

void reverseMixXor(Loop loop, const Layout& layout, std::span<const Word> a,
                   std::span<const Word> b, std::span<Word> out) {
  const Walk walk(layout, a, b);
  const std::size_t n = walk.words();
  Word* const po = out.data();
  // Words k = 0 .. n - 1 in order: one by one up to each straight stretch,
  // which needs k >= 1 and reads up to word `to`, below the top word n - 1.
  std::size_t k = 0;
  const auto oneByOneUpTo = [&](std::size_t to) {
    if (k < to) walk.outputs(k, to, po);
    k = to;
  };
  const auto straight = [&](std::size_t from, std::size_t to, auto loopOver) {
    from = std::max({from, k, std::size_t{1}});
    to = std::min(to, n >= 2 ? n - 2 : 0);
    if (from >= to) return;
    oneByOneUpTo(from);
    loopOver(walk.mixed(static_cast<std::ptrdiff_t>(from) - 1), from, to);
    k = to;
  };
  const std::size_t both = walk.shorterWords();
  const std::size_t one = walk.longerWords();
  // Both operands present: reads up to word `to` <= both - 1.
  if (both > 0) {
    straight(1, both - 1, [&](Word before, std::size_t from, std::size_t to) {
      stretch<true>(loop, walk.longer(), walk.shorter(), po, n, from, to, walk.pad(), before);
    });
  }
  // The longer one alone: reads from word both on.
  if (one > 0) {
    straight(both + 1, one - 1, [&](Word before, std::size_t from, std::size_t to) {
      stretch<false>(loop, walk.longer(), nullptr, po, n, from, to, walk.pad(), before);
    });
  }
  // Neither: M(v) is zero at k - 1 and k once words k - 2 .. k + 1 of v are.
  straight(one + 2, n, [&](Word, std::size_t from, std::size_t to) {
    std::fill(po + (n - to), po + (n - from), Word{0});
  });
  oneByOneUpTo(n);
}

void reverseMixXor(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out) {
  reverseMixXor(cpuHasAvx2() ? Loop::avx2 : Loop::portable, layout, a, b, out);
}

}  // namespace tessarilkex::words
