#include "fscx_words.hpp"

#include <algorithm>
#include <type_traits>

namespace tessarilkex::words {
namespace {

static_assert(GMP_NUMB_BITS == kWordBits && GMP_NAIL_BITS == 0,
              "the kernels read GMP limbs as plain 64-bit words");
static_assert(std::is_same_v<mp_limb_t, Word>);

// x << (64 - n) and x >> (64 - n) for n in 0..63, 0 when n = 0: a shift by the
// full word width is undefined, so it is split in two.
constexpr Word shiftLeftComplement(Word x, unsigned n) {
  return (x << 1) << (63 - n);
}
constexpr Word shiftRightComplement(Word x, unsigned n) {
  return (x >> 1) >> (63 - n);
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

}  // namespace

Layout::Layout(std::uint64_t s)
    : bits(s),
      words(static_cast<std::size_t>((s + kWordBits - 1) / kWordBits)),
      pad(static_cast<unsigned>(words * kWordBits - s)),
      topMask(~Word{0} >> pad) {}

void load(const Layout& layout, const mpz_class& x, std::span<Word> out) {
  mpz_srcptr src = x.get_mpz_t();
  mpz_class lowBits;
  if (mpz_sgn(src) < 0) {
    mpz_fdiv_r_2exp(lowBits.get_mpz_t(), src, layout.bits);
    src = lowBits.get_mpz_t();
  }
  const std::size_t have = std::min(mpz_size(src), layout.words);
  std::copy_n(mpz_limbs_read(src), have, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(have),
            out.begin() + static_cast<std::ptrdiff_t>(layout.words), Word{0});
  out[layout.words - 1] &= layout.topMask;
}

void store(std::span<const Word> in, mpz_class& x) {
  const auto n = static_cast<mp_size_t>(in.size());
  std::copy(in.begin(), in.end(), mpz_limbs_write(x.get_mpz_t(), n));
  mpz_limbs_finish(x.get_mpz_t(), n);
}

void mixNeighbours(const Layout& layout, std::span<const Word> a, std::span<const Word> b,
                   std::span<Word> out) {
  const std::size_t n = layout.words;
  const Word* pa = a.data();
  const Word* pb = b.data();
  Word* po = out.data();
  // The plain shifts by one treat the vector as a line; the two bits that wrap
  // around the ends of the cycle are added after.
  if (n == 1) {
    po[0] = mixWord(0, pa[0] ^ pb[0], 0);
  } else {
    po[0] = mixWord(0, pa[0] ^ pb[0], pa[1] ^ pb[1]);
    for (std::size_t w = 1; w + 1 < n; ++w) {
      po[w] = mixWord(pa[w - 1] ^ pb[w - 1], pa[w] ^ pb[w], pa[w + 1] ^ pb[w + 1]);
    }
    po[n - 1] = mixWord(pa[n - 2] ^ pb[n - 2], pa[n - 1] ^ pb[n - 1], 0);
  }
  const unsigned topBit = static_cast<unsigned>((layout.bits - 1) % kWordBits);
  const Word first = (pa[0] ^ pb[0]) & 1;
  const Word last = ((pa[n - 1] ^ pb[n - 1]) >> topBit) & 1;
  po[n - 1] &= layout.topMask;
  po[0] ^= last;
  po[n - 1] ^= first << topBit;
}

void reverse(const Layout& layout, std::span<const Word> in, std::span<Word> out) {
  const std::size_t n = layout.words;
  const Word* pi = in.data();
  Word* po = out.data();
  // Reversing all 64 * words bits leaves the result `pad` bits too high.
  for (std::size_t w = 0; w < n; ++w) po[w] = reverseWord(pi[n - 1 - w]);
  const unsigned pad = layout.pad;
  for (std::size_t w = 0; w + 1 < n; ++w) {
    po[w] = (po[w] >> pad) | shiftLeftComplement(po[w + 1], pad);
  }
  po[n - 1] >>= pad;
}

void repeatTwice(const Layout& layout, std::span<const Word> in, std::span<Word> twice) {
  const std::size_t n = layout.words;
  const Word* pi = in.data();
  Word* pt = twice.data();
  std::copy_n(pi, n, pt);
  std::fill_n(pt + n, n + 1, Word{0});
  const std::size_t at = static_cast<std::size_t>(layout.bits / kWordBits);
  const unsigned shift = static_cast<unsigned>(layout.bits % kWordBits);
  // in is clean, so the copy shifted to bit s lands on zero bits.
  pt[at] |= pi[0] << shift;
  for (std::size_t w = 1; w < n; ++w) {
    pt[at + w] = (pi[w] << shift) | shiftRightComplement(pi[w - 1], shift);
  }
  pt[at + n] |= shiftRightComplement(pi[n - 1], shift);
}

void applyFactorXor(const Layout& layout, std::span<const Word> twice, std::uint64_t k,
                    std::span<const Word> addend, std::span<Word> out) {
  const std::size_t n = layout.words;
  k %= layout.bits;
  // Bit i of rho^k(v) is v[(i - k) mod s] = twice[i + s - k]; bit i of
  // rho^-k(v) is twice[i + k]. Both offsets lie in 0..s, inside twice.
  const std::uint64_t offsetUp = layout.bits - k;
  const std::uint64_t offsetDown = k;
  const Word* up = twice.data() + offsetUp / kWordBits;
  const Word* down = twice.data() + offsetDown / kWordBits;
  const unsigned upShift = static_cast<unsigned>(offsetUp % kWordBits);
  const unsigned downShift = static_cast<unsigned>(offsetDown % kWordBits);
  const Word* pv = twice.data();
  const Word* pa = addend.data();
  Word* po = out.data();
  for (std::size_t w = 0; w < n; ++w) {
    const Word rotatedUp = (up[w] >> upShift) | shiftLeftComplement(up[w + 1], upShift);
    const Word rotatedDown = (down[w] >> downShift) | shiftLeftComplement(down[w + 1], downShift);
    po[w] = pv[w] ^ rotatedUp ^ rotatedDown ^ pa[w];
  }
  po[n - 1] &= layout.topMask;
}

}  // namespace tessarilkex::words
