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
#include <memory>
#include <span>
#include <tessarilkex/fscx.hpp>
#include <utility>

#include "fscx/fscx_one_pass.hpp"
#include "fscx/fscx_revolve.hpp"
#include "fscx/fscx_words.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

using words::Layout;
using words::OperandWords;
using words::Word;

// Up to this many passes the plain iteration beats the doubling walk, whose
// first constant costs two passes: measured (BM_RevolveFastSmallPasses in
// bench_fscx), the walk already wins at two passes from a few thousand bits
// up and loses a few tens of nanoseconds below.
constexpr std::uint64_t kPlainPassesMax = 1;

// The values fscx(up, down) makes at once: its result, and the low bits of
// each negative operand.
unsigned fscxValues(const mpz_class& up, const mpz_class& down) {
  return 1 + ((sgn(up) < 0 ? 1 : 0) + (sgn(down) < 0 ? 1 : 0)) * OperandWords::kValues;
}

// At s = 1 the only position reads bit 1 of its operands.
void bitOneOfXor(mpz_class& out, const mpz_class& up, const mpz_class& down) {
  const int bit = mpz_tstbit(up.get_mpz_t(), 1) ^ mpz_tstbit(down.get_mpz_t(), 1);
  mpz_set_ui(out.get_mpz_t(), static_cast<unsigned long>(bit));
}

// Writes the vector that fill makes, n words, straight into out's limbs.
template <class Fill>
void makeInLimbs(mpz_class& out, std::size_t n, Fill fill) {
  const auto limbs = static_cast<mp_size_t>(n);
  fill(std::span<Word>(mpz_limbs_write(out.get_mpz_t(), limbs), n));
  mpz_limbs_finish(out.get_mpz_t(), limbs);
}

// out = fscx(up, down) for s >= 2; out is neither operand.
void fscxOnWords(mpz_class& out, const Layout& layout, const mpz_class& up, const mpz_class& down) {
  const OperandWords a(layout, up);
  const OperandWords b(layout, down);
  makeInLimbs(out, layout.words,
              [&](std::span<Word> v) { words::reverseMixXor(layout, a.words(), b.words(), v); });
}

// fscx(out, up, down, s) once the room is checked.
void fscxUnchecked(mpz_class& out, const mpz_class& up, const mpz_class& down, std::int64_t s) {
  if (s <= 0) {
    out = 0;
  } else if (s == 1) {
    bitOneOfXor(out, up, down);
  } else if (&out == &up || &out == &down) {
    mpz_class result;
    fscxOnWords(result, Layout(static_cast<std::uint64_t>(s)), up, down);
    out.swap(result);
  } else {
    fscxOnWords(out, Layout(static_cast<std::uint64_t>(s)), up, down);
  }
}

// The working vectors of one fscxRevolve call of two passes or more,
// allocated once: the running value, the constant of the current doubling
// and a spare to write into. Each holds one zero word past the vector, which
// the rotated windows read. The operands are read where they lie.
class Revolution {
 public:
  Revolution(const Layout& layout, const mpz_class& y)
      : layout_(layout),
        loop_(words::bestLoop()),
        y_(layout, y),
        stride_(layout.words + 1),
        storage_(std::make_unique_for_overwrite<Word[]>(revolve::kWorkingVectors * stride_)),
        r_(buffer(0)),
        constant_(buffer(1)),
        spare_(buffer(2)) {
    for (std::size_t i = 1; i <= revolve::kWorkingVectors; ++i) storage_[i * stride_ - 1] = 0;
  }

  // out = f^passes(x), passes >= 2, out n words.
  void revolve(const mpz_class& x, std::uint64_t passes, std::span<Word> out) {
    const OperandWords xWords(layout_, x);
    if (passes & 1)
      pass(xWords.words(), r_);
    else
      words::load(layout_, xWords, r_);
    doubleIterate(passes / 2, out);
  }

 private:
  std::span<Word> buffer(std::size_t i) { return {storage_.get() + i * stride_, stride_}; }

  // out = f(v) = L(v ^ y).
  void pass(std::span<const Word> v, std::span<Word> out) const {
    words::reverseMixXor(loop_, layout_, v, y_.words(), out);
  }

  // out = g^doublePasses(r), g = f^2, doublePasses >= 1; the last factor
  // writes out, the others the buffers.
  void doubleIterate(std::uint64_t doublePasses, std::span<Word> out) {
    // c_2 = f(f(0)) = L(L(y) ^ y).
    pass({}, spare_);
    pass(spare_, constant_);
    std::uint64_t rotation = 2 % layout_.bits;
    for (;;) {
      if (doublePasses == 1) {
        words::applyFactorXor(loop_, layout_, r_, rotation, constant_, out);
        return;
      }
      if (doublePasses & 1) applyFactor(r_, rotation, constant_);
      doublePasses >>= 1;
      applyFactor(constant_, rotation, constant_);
      // rotation < s < 2^63, so doubling it cannot wrap.
      rotation *= 2;
      if (rotation >= layout_.bits) rotation -= layout_.bits;
    }
  }

  // v = F(v) ^ addend, F = 1 + rho^rotation + rho^-rotation.
  void applyFactor(std::span<Word>& v, std::uint64_t rotation, std::span<const Word> addend) {
    words::applyFactorXor(loop_, layout_, v, rotation, addend, spare_.first(layout_.words));
    std::swap(v, spare_);
  }

  Layout layout_;
  words::Loop loop_;  // chosen once for the call's many steps
  OperandWords y_;
  std::size_t stride_;
  std::unique_ptr<Word[]> storage_;
  std::span<Word> r_;
  std::span<Word> constant_;
  std::span<Word> spare_;
};

}  // namespace

mpz_class revolve::unchecked(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                             std::int64_t s) {
  if (passes == 0) return x;
  mpz_class result;
  if (passes <= kPlainPassesMax || s <= 1) {
    // At s = 1, after one pass the value is below 2, so bit 1 of it is 0
    // from then on.
    const mpz_class zero;
    fscxUnchecked(result, s <= 1 && passes > 1 ? zero : x, y, s);
    return result;
  }
  const Layout layout(static_cast<std::uint64_t>(s));
  Revolution revolution(layout, y);
  makeInLimbs(result, layout.words, [&](std::span<Word> v) { revolution.revolve(x, passes, v); });
  return result;
}

namespace {

// Whether fscxUnchecked(out, up, down, s) makes its result in out's limbs
// as they are, asking GMP for nothing.
bool makesNothing(const mpz_class& out, const mpz_class& up, const mpz_class& down,
                  std::int64_t s) {
  const auto limbs = static_cast<std::uint64_t>(out.get_mpz_t()->_mp_alloc);
  if (s <= 1) return limbs >= 1;
  return &out != &up && &out != &down && sgn(up) >= 0 && sgn(down) >= 0 &&
         limbs >= Layout(static_cast<std::uint64_t>(s)).words;
}

}  // namespace

void fscx(mpz_class& out, const mpz_class& up, const mpz_class& down, std::int64_t s) {
  // An iterating caller's out has room already: no check, which would cost
  // as much as the pass at small sizes.
  if (!makesNothing(out, up, down, s))
    room::requireRoomForValues(room::bitsOfSize(s), fscxValues(up, down));
  fscxUnchecked(out, up, down, s);
}

mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s) {
  mpz_class result;
  fscx(result, up, down, s);
  return result;
}

mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                      std::int64_t s) {
  if (passes == 0)
    room::requireRoomForValues(room::bitsOf(x), 1);  // the copy
  else
    room::requireRoomForValues(room::bitsOfSize(s), revolve::valuesFor(x, y));
  return revolve::unchecked(x, y, passes, s);
}

}  // namespace tessarilkex
