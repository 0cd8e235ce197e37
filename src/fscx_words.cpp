#include "fscx_words.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

// The two hot loops are built twice, for AVX2 and for any x86-64, and the
// loader picks one for the machine: the default build stays portable.
// Sanitized builds keep the portable version only: ThreadSanitizer's runtime
// is not up yet when the loader runs the resolver that picks a clone, and
// this way the sanitized test runs cover the portable loops while the release
// runs cover the AVX2 ones.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TESSARILKEX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TESSARILKEX_SANITIZED 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TESSARILKEX_SANITIZED)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif

namespace tessarilkex::words {
namespace {

static_assert(GMP_NUMB_BITS == kWordBits && GMP_NAIL_BITS == 0,
              "the kernels read GMP limbs as plain 64-bit words");
static_assert(std::is_same_v<mp_limb_t, Word>);

// x << (64 - n) for n in 0..63, 0 when n = 0: a shift by the full word width
// is undefined, so it is split in two.
constexpr Word shiftLeftComplement(Word x, unsigned n) {
  return (x << 1) << (63 - n);
}

constexpr Word reverseWord(Word x) {
  x = ((x >> 1) & 0x5555555555555555U) | ((x & 0x5555555555555555U) << 1);
  x = ((x >> 2) & 0x3333333333333333U) | ((x & 0x3333333333333333U) << 2);
  x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fU) | ((x & 0x0f0f0f0f0f0f0f0fU) << 4);
  return __builtin_bswap64(x);
}

// The neighbourhood of every bit of u, with the bits that cross into u from
// the words below and above.
constexpr Word mixWord(Word below, Word u, Word above) {
  return u ^ ((u << 1) | (below >> 63)) ^ ((u >> 1) | (above << 63));
}

// The limbs of x, or of its low s bits when x is negative.
class LowLimbs {
 public:
  LowLimbs(const Layout& layout, const mpz_class& x) : src_(x.get_mpz_t()) {
    if (mpz_sgn(src_) < 0) {
      mpz_fdiv_r_2exp(lowBits_.get_mpz_t(), src_, layout.bits);
      src_ = lowBits_.get_mpz_t();
    }
    size_ = std::min(mpz_size(src_), layout.words);
  }
  const Word* data() const { return mpz_limbs_read(src_); }
  std::size_t size() const { return size_; }

 private:
  mpz_class lowBits_;
  mpz_srcptr src_;
  std::size_t size_;
};

// out = M(u), u given word by word by inputAt.
template <typename InputAt>
void mixNeighboursOf(const Layout& layout, InputAt inputAt, Word* po) {
  const std::size_t n = layout.words;
  // The plain shifts by one treat the vector as a line; the two bits that wrap
  // around the ends of the cycle are added after.
  if (n == 1) {
    po[0] = mixWord(0, inputAt(0), 0);
  } else {
    po[0] = mixWord(0, inputAt(0), inputAt(1));
    for (std::size_t w = 1; w + 1 < n; ++w) {
      po[w] = mixWord(inputAt(w - 1), inputAt(w), inputAt(w + 1));
    }
    po[n - 1] = mixWord(inputAt(n - 2), inputAt(n - 1), 0);
  }
  const unsigned topBit = static_cast<unsigned>((layout.bits - 1) % kWordBits);
  const Word first = inputAt(0) & 1;
  const Word last = (inputAt(n - 1) >> topBit) & 1;
  po[n - 1] &= layout.topMask;
  po[0] ^= last;
  po[n - 1] ^= first << topBit;
}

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
VECTOR_CLONES void xorWindows(Word* __restrict out, const Word* __restrict v,
                              const Word* __restrict addend, const Word* __restrict up,
                              unsigned upBits, const Word* __restrict down, unsigned downBits,
                              std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const Word rotatedUp = (up[j] >> upBits) | shiftLeftComplement(up[j + 1], upBits);
    const Word rotatedDown = (down[j] >> downBits) | shiftLeftComplement(down[j + 1], downBits);
    out[j] = v[j] ^ addend[j] ^ rotatedUp ^ rotatedDown;
  }
}

// out = in with all 64 * n bits reversed, then shifted down by pad: the s-bit
// reversal, s = 64 * n - pad.
VECTOR_CLONES void reverseWords(const Word* __restrict in, Word* __restrict out, std::size_t n,
                                unsigned pad) {
  for (std::size_t w = 0; w < n; ++w) out[w] = reverseWord(in[n - 1 - w]);
  for (std::size_t w = 0; w + 1 < n; ++w) {
    out[w] = (out[w] >> pad) | shiftLeftComplement(out[w + 1], pad);
  }
  out[n - 1] >>= pad;
}

}  // namespace

Layout::Layout(std::uint64_t s)
    : bits(s),
      words(static_cast<std::size_t>((s + kWordBits - 1) / kWordBits)),
      pad(static_cast<unsigned>(words * kWordBits - s)),
      topMask(~Word{0} >> pad) {}

void load(const Layout& layout, const mpz_class& x, std::span<Word> out) {
  const LowLimbs limbs(layout, x);
  std::copy_n(limbs.data(), limbs.size(), out.data());
  std::fill(out.data() + limbs.size(), out.data() + layout.words, Word{0});
  out[layout.words - 1] &= layout.topMask;
}

void loadXor(const Layout& layout, const mpz_class& x, const mpz_class& y, std::span<Word> out) {
  const LowLimbs a(layout, x);
  const LowLimbs b(layout, y);
  const LowLimbs& longer = a.size() >= b.size() ? a : b;
  const LowLimbs& shorter = a.size() >= b.size() ? b : a;
  const Word* pl = longer.data();
  const Word* ps = shorter.data();
  Word* po = out.data();
  for (std::size_t w = 0; w < shorter.size(); ++w) po[w] = pl[w] ^ ps[w];
  std::copy(pl + shorter.size(), pl + longer.size(), po + shorter.size());
  std::fill(po + longer.size(), po + layout.words, Word{0});
  po[layout.words - 1] &= layout.topMask;
}

void store(std::span<const Word> in, mpz_class& x) {
  const auto n = static_cast<mp_size_t>(in.size());
  std::copy(in.begin(), in.end(), mpz_limbs_write(x.get_mpz_t(), n));
  mpz_limbs_finish(x.get_mpz_t(), n);
}

void mixNeighbours(const Layout& layout, std::span<const Word> v, std::span<Word> out) {
  const Word* pv = v.data();
  mixNeighboursOf(
      layout, [pv](std::size_t w) { return pv[w]; }, out.data());
}

void mixNeighbours(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out) {
  const Word* pa = a.data();
  const Word* pb = b.data();
  mixNeighboursOf(
      layout, [pa, pb](std::size_t w) { return pa[w] ^ pb[w]; }, out.data());
}

void reverse(const Layout& layout, std::span<const Word> in, std::span<Word> out) {
  reverseWords(in.data(), out.data(), layout.words, layout.pad);
}

void applyFactorXor(const Layout& layout, std::span<const Word> v, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out) {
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
