// The word-parallel FSCX kernels.
//
// Over GF(2), on s-bit vectors, with rho the rotation by one bit and R the
// s-bit reversal:
//   fscx(x, y) = L(x) ^ L(y), L = R·M, M = 1 + rho + rho^-1.
//   R·rho·R = rho^-1, so R·M·R = M and L^2 = M^2: L^n = M^n for even n and
//   R·M^n for odd n.
//   M is a polynomial in rho and squaring is additive over GF(2), so
//   M^(2^j) = 1 + rho^(2^j) + rho^(-2^j), rotation amounts taken mod s.
// One pass f(r) = L(r) ^ L(y) is affine; with f^m(r) = L^m(r) ^ c_m,
//   c_(m+1) = L(c_m ^ y) and, doubling, c_(2m) = c_m ^ L^m(c_m).
// A double pass g = f^2 has the linear part M^2, so for m = 2^(j+1)
//   g^(2^j)(r) = F_j(r) ^ c_m, F_j = M^m = 1 + rho^m + rho^-m, one 3-term
// factor; and c_(2m) = c_m ^ F_j(c_m). fscxRevolve walks the bits of
// passes / 2 from the lowest, applying g^(2^j) for each set bit j and doubling
// c as it goes: two factors per bit, each O(s / 64).
#include <algorithm>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "fscx_words.hpp"

namespace tessarilkex {
namespace {

using words::Layout;
using words::Word;

// Up to this many passes the plain iteration beats the doubling walk (one
// pass costs about as much as one factor; bench_fscx shows the crossover).
constexpr std::uint64_t kPlainPassesMax = 8;

// At s = 1 the only position reads bit 1 of its operands.
mpz_class bitOneOfXor(const mpz_class& up, const mpz_class& down) {
  const int bit = mpz_tstbit(up.get_mpz_t(), 1) ^ mpz_tstbit(down.get_mpz_t(), 1);
  return mpz_class(static_cast<unsigned long>(bit));
}

// The buffers of one fscxRevolve call, allocated once.
class Revolution {
 public:
  Revolution(const Layout& layout, const mpz_class& x, const mpz_class& y)
      : layout_(layout),
        r_(layout.words),
        y_(layout.words),
        mixed_(layout.words),
        constant_(layout.words),
        twice_(layout.twiceWords()) {
    words::load(layout_, x, r_);
    words::load(layout_, y, y_);
  }

  // r = f^passes(r) by plain iteration.
  void iterate(std::uint64_t passes) {
    for (std::uint64_t i = 0; i < passes; ++i) pass(r_);
  }

  // r = g^doublePasses(r), g = f^2.
  void doubleIterate(std::uint64_t doublePasses) {
    std::fill(constant_.begin(), constant_.end(), Word{0});
    pass(constant_);
    pass(constant_);
    std::uint64_t rotation = 2 % layout_.bits;
    for (;;) {
      if (doublePasses & 1) applyDoublings(r_, rotation);
      doublePasses >>= 1;
      if (doublePasses == 0) break;
      applyDoublings(constant_, rotation);
      // layout_.bits < 2^63, so the doubled amount cannot wrap.
      rotation = (2 * rotation) % layout_.bits;
    }
  }

  mpz_class result() const {
    mpz_class out;
    words::store(r_, out);
    return out;
  }

 private:
  // v = f(v) = L(v ^ y).
  void pass(std::vector<Word>& v) {
    words::mixNeighbours(layout_, v, y_, mixed_);
    words::reverse(layout_, mixed_, v);
  }

  // v = F(v) ^ c, F = 1 + rho^rotation + rho^-rotation.
  void applyDoublings(std::vector<Word>& v, std::uint64_t rotation) {
    words::repeatTwice(layout_, v, twice_);
    words::applyFactorXor(layout_, twice_, rotation, constant_, v);
  }

  Layout layout_;
  std::vector<Word> r_;
  std::vector<Word> y_;
  std::vector<Word> mixed_;
  std::vector<Word> constant_;
  std::vector<Word> twice_;
};

}  // namespace

mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s) {
  if (s <= 0) return 0;
  if (s == 1) return bitOneOfXor(up, down);
  const Layout layout(static_cast<std::uint64_t>(s));
  std::vector<Word> a(layout.words);
  std::vector<Word> b(layout.words);
  std::vector<Word> mixed(layout.words);
  words::load(layout, up, a);
  words::load(layout, down, b);
  words::mixNeighbours(layout, a, b, mixed);
  words::reverse(layout, mixed, a);
  mpz_class result;
  words::store(a, result);
  return result;
}

mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                      std::int64_t s) {
  if (passes == 0) return x;
  if (s <= 0) return 0;
  if (s == 1) {
    // After one pass the value is below 2, so bit 1 of it is 0 from then on.
    return passes == 1 ? bitOneOfXor(x, y) : bitOneOfXor(0, y);
  }
  Revolution revolution(Layout(static_cast<std::uint64_t>(s)), x, y);
  if (passes <= kPlainPassesMax) {
    revolution.iterate(passes);
  } else {
    revolution.iterate(passes & 1);
    revolution.doubleIterate(passes / 2);
  }
  return revolution.result();
}

}  // namespace tessarilkex
