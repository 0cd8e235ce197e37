#include "fscx/fscx_words.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "fscx/word_bits.hpp"

// The rotation loop is built for the build's own target and for AVX2, and
// bestLoop() picks one per call (kernel_loops.hpp says why this way).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSARILKEX_HAVE_AVX2_ROTATION 1
#endif

namespace tessarilkex::words {
namespace {

static_assert(GMP_NUMB_BITS == kWordBits && GMP_NAIL_BITS == 0,
              "the kernels read GMP limbs as plain 64-bit words");
static_assert(std::is_same_v<mp_limb_t, Word>);

// Where the words of a rotation come from. Word w of the vector whose bit i is
// v[(i + start) mod s] is the 64-bit window of v at bit start + 64w, less s
// once that passes s. Before `wrap` the windows sit at one fixed bit offset,
// from `wrap` on at another; the window just before `wrap` runs off the end of
// v and takes its top bits from v's first word.
struct RotatedWindows {
  RotatedWindows(const Layout& layout, std::uint64_t start)
      : wrap(static_cast<std::size_t>((layout.bits - start + kWordBits - 1) / kWordBits)) {
    before = {static_cast<std::ptrdiff_t>(start / kWordBits),
              static_cast<unsigned>(start % kWordBits)};
    const std::uint64_t afterStart = start + kWordBits * wrap - layout.bits;
    after = {
        static_cast<std::ptrdiff_t>(afterStart / kWordBits) - static_cast<std::ptrdiff_t>(wrap),
        static_cast<unsigned>(afterStart % kWordBits)};
    crossingBits = static_cast<unsigned>(layout.bits - (start + kWordBits * (wrap - 1)));
  }

  struct Offset {
    std::ptrdiff_t words;  // added to the output word's index
    unsigned bits;
  };

  std::size_t wrap;       // 1..words
  Offset before;          // for output words below wrap
  Offset after;           // for output words from wrap on
  unsigned crossingBits;  // bits of v left for word wrap - 1, 1..64

  const Offset& at(std::size_t w) const { return w < wrap ? before : after; }

  // The bits word wrap - 1 takes from the start of v (v is clean, so its
  // window there is zero above them).
  Word crossing(const Word* v) const {
    return crossingBits == kWordBits ? 0 : v[0] << crossingBits;
  }
};

// out[j] = v[j] ^ addend[j] ^ the windows at up and down, j < count. The
// pointers only read shared memory or write out, so the loop vectorises.
__attribute__((always_inline)) inline void xorWindowsLoop(
    Word* __restrict out, const Word* __restrict v, const Word* __restrict addend,
    const Word* __restrict up, unsigned upBits, const Word* __restrict down, unsigned downBits,
    std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const Word rotatedUp = (up[j] >> upBits) | shiftLeftComplement(up[j + 1], upBits);
    const Word rotatedDown = (down[j] >> downBits) | shiftLeftComplement(down[j + 1], downBits);
    out[j] = v[j] ^ addend[j] ^ rotatedUp ^ rotatedDown;
  }
}

void xorWindowsPortable(Word* out, const Word* v, const Word* addend, const Word* up,
                        unsigned upBits, const Word* down, unsigned downBits, std::size_t count) {
  xorWindowsLoop(out, v, addend, up, upBits, down, downBits, count);
}

#if defined(TESSARILKEX_HAVE_AVX2_ROTATION)
__attribute__((target("avx2"))) void xorWindowsAvx2(Word* out, const Word* v, const Word* addend,
                                                    const Word* up, unsigned upBits,
                                                    const Word* down, unsigned downBits,
                                                    std::size_t count) {
  xorWindowsLoop(out, v, addend, up, upBits, down, downBits, count);
}
#endif

// Stretches up to this many words run inline in the build's own target
// (measured: BM_ExchangeRevolvesAlone, s = 256).
constexpr std::size_t kInlineWordsMax = 8;

using XorWindows = void (*)(Word*, const Word*, const Word*, const Word*, unsigned, const Word*,
                            unsigned, std::size_t);

// The rotation loop for `loop`: AVX2's, or the portable one (SSSE3 adds
// nothing to shifts and XORs).
XorWindows xorWindowsFor(Loop loop) {
#if defined(TESSARILKEX_HAVE_AVX2_ROTATION)
  if (loop == Loop::avx2) return xorWindowsAvx2;
#else
  (void)loop;
#endif
  return xorWindowsPortable;
}

}  // namespace

Layout::Layout(std::uint64_t s)
    : bits(s),
      words(static_cast<std::size_t>((s + kWordBits - 1) / kWordBits)),
      pad(static_cast<unsigned>(words * kWordBits - s)),
      topMask(~Word{0} >> pad) {}

OperandWords::OperandWords(const Layout& layout, const mpz_class& x) : src_(x.get_mpz_t()) {
  if (mpz_sgn(src_) < 0) {
    mpz_fdiv_r_2exp(lowBits_.get_mpz_t(), src_, layout.bits);
    src_ = lowBits_.get_mpz_t();
  }
  size_ = std::min(mpz_size(src_), layout.words);
}

void load(const Layout& layout, const OperandWords& x, std::span<Word> out) {
  const std::span<const Word> in = x.words();
  std::copy(in.begin(), in.end(), out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(in.size()),
            out.begin() + static_cast<std::ptrdiff_t>(layout.words), Word{0});
  out[layout.words - 1] &= layout.topMask;
}

void store(std::span<const Word> in, mpz_class& x) {
  const auto n = static_cast<mp_size_t>(in.size());
  std::copy(in.begin(), in.end(), mpz_limbs_write(x.get_mpz_t(), n));
  mpz_limbs_finish(x.get_mpz_t(), n);
}

void applyFactorXor(const Layout& layout, std::span<const Word> v, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out) {
  applyFactorXor(bestLoop(), layout, v, k, addend, out);
}

void applyFactorXor(Loop loop, const Layout& layout, std::span<const Word> v, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out) {
  const XorWindows xorWindows = xorWindowsFor(loop);
  const std::size_t n = layout.words;
  if (k >= layout.bits) k %= layout.bits;
  // Bit i of rho^k(v) is v[(i + s - k) mod s], bit i of rho^-k(v) is v[(i + k) mod s].
  const RotatedWindows up(layout, k == 0 ? 0 : layout.bits - k);
  const RotatedWindows down(layout, k);
  const Word* pv = v.data();
  const Word* pa = addend.data();
  Word* po = out.data();
  // Within each stretch between the two wrap points both offsets are fixed, so
  // the loop is straight-line word arithmetic.
  const auto run = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    const RotatedWindows::Offset u = up.at(from);
    const RotatedWindows::Offset d = down.at(from);
    const auto start = static_cast<std::ptrdiff_t>(from);
    // A short stretch inline: a call costs more than vectors gain there.
    if (to - from <= kInlineWordsMax)
      xorWindowsLoop(po + from, pv + from, pa + from, pv + (start + u.words), u.bits,
                     pv + (start + d.words), d.bits, to - from);
    else
      xorWindows(po + from, pv + from, pa + from, pv + (start + u.words), u.bits,
                 pv + (start + d.words), d.bits, to - from);
  };
  const auto [first, second] = std::minmax(up.wrap, down.wrap);
  run(0, first);
  run(first, second);
  run(second, n);
  po[up.wrap - 1] ^= up.crossing(pv);
  po[down.wrap - 1] ^= down.crossing(pv);
  po[n - 1] &= layout.topMask;
}

}  // namespace tessarilkex::words
