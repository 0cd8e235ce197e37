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
#include <memory>
#include <span>
#include <tessarilkex/fscx.hpp>
#include <utility>

#include "fscx_words.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

using words::Layout;
using words::Word;

// Up to this many passes the plain iteration beats the doubling walk, whose
// first constant costs a pass and a factor: measured (BM_RevolveFastSmallPasses
// in bench_fscx), the walk already wins at two passes from a few thousand bits
// up and loses a few tens of nanoseconds below.
constexpr std::uint64_t kPlainPassesMax = 1;

// At s = 1 the only position reads bit 1 of its operands.
mpz_class bitOneOfXor(const mpz_class& up, const mpz_class& down) {
  const int bit = mpz_tstbit(up.get_mpz_t(), 1) ^ mpz_tstbit(down.get_mpz_t(), 1);
  return mpz_class(static_cast<unsigned long>(bit));
}

// The buffers of one fscxRevolve call, allocated once: the running value,
// y, the constant of the current doubling and a spare to write into. Each
// holds one zero word past the vector, which the rotated windows read.
class Revolution {
 public:
  Revolution(const Layout& layout, const mpz_class& x, const mpz_class& y)
      : layout_(layout),
        stride_(layout.words + 1),
        storage_(std::make_unique_for_overwrite<Word[]>(4 * stride_)),
        r_(buffer(0)),
        y_(buffer(1)),
        constant_(buffer(2)),
        spare_(buffer(3)) {
    for (std::size_t i = 1; i <= 4; ++i) storage_[i * stride_ - 1] = 0;
    words::load(layout_, x, r_);
    words::load(layout_, y, y_);
  }

  // r = f^passes(r) by plain iteration.
  void iterate(std::uint64_t passes) {
    for (std::uint64_t i = 0; i < passes; ++i) pass(r_);
  }

  // r = g^doublePasses(r), g = f^2.
  void doubleIterate(std::uint64_t doublePasses) {
    // c_2 = f(f(0)) = L(L(y) ^ y) = M^2(y) ^ L(y): one reversal, not two.
    words::mixNeighbours(layout_, y_, spare_);
    words::reverse(layout_, spare_, constant_);
    words::applyFactorXor(layout_, y_, 2, constant_, spare_);
    std::swap(constant_, spare_);
    std::uint64_t rotation = 2 % layout_.bits;
    for (;;) {
      if (doublePasses & 1) applyFactor(r_, rotation, constant_);
      doublePasses >>= 1;
      if (doublePasses == 0) break;
      applyFactor(constant_, rotation, constant_);
      // rotation < s < 2^63, so doubling it cannot wrap.
      rotation *= 2;
      if (rotation >= layout_.bits) rotation -= layout_.bits;
    }
  }

  mpz_class result() const {
    mpz_class out;
    words::store(r_.first(layout_.words), out);
    return out;
  }

 private:
  std::span<Word> buffer(std::size_t i) { return {storage_.get() + i * stride_, stride_}; }

  // v = f(v) = L(v ^ y).
  void pass(std::span<Word> v) {
    words::mixNeighbours(layout_, v, y_, spare_);
    words::reverse(layout_, spare_, v);
  }

  // v = F(v) ^ addend, F = 1 + rho^rotation + rho^-rotation.
  void applyFactor(std::span<Word>& v, std::uint64_t rotation, std::span<const Word> addend) {
    words::applyFactorXor(layout_, v, rotation, addend, spare_);
    std::swap(v, spare_);
  }

  Layout layout_;
  std::size_t stride_;
  std::unique_ptr<Word[]> storage_;
  std::span<Word> r_;
  std::span<Word> y_;
  std::span<Word> constant_;
  std::span<Word> spare_;
};

}  // namespace

mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s) {
  if (s <= 0) return 0;
  if (s == 1) return bitOneOfXor(up, down);
  // Two buffers, the low bits of each negative operand, the result, and one to spare.
  room::requireRoomForValues(room::bitsOfSize(s), 6);
  const Layout layout(static_cast<std::uint64_t>(s));
  const std::size_t n = layout.words;
  const auto buffers = std::make_unique_for_overwrite<Word[]>(2 * n);
  const std::span<Word> xored(buffers.get(), n);
  const std::span<Word> mixed(buffers.get() + n, n);
  words::loadXor(layout, up, down, xored);
  words::mixNeighbours(layout, xored, mixed);
  mpz_class result;
  const auto limbs = static_cast<mp_size_t>(n);
  words::reverse(layout, mixed, {mpz_limbs_write(result.get_mpz_t(), limbs), n});
  mpz_limbs_finish(result.get_mpz_t(), limbs);
  return result;
}

mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                      std::int64_t s) {
  if (passes == 0) {
    room::requireRoomForValues(room::bitsOf(x), 2);  // the copy, and one to spare
    return x;
  }
  if (s <= 0) return 0;
  if (s == 1) {
    // After one pass the value is below 2, so bit 1 of it is 0 from then on.
    return passes == 1 ? bitOneOfXor(x, y) : bitOneOfXor(0, y);
  }
  // Four buffers, then the low bits of a negative operand or the result; one to spare.
  room::requireRoomForValues(room::bitsOfSize(s), 6);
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
