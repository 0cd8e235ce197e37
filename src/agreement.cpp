// Deciding the agreeing sizes with a few products in GF(2)[x]/(x^s - 1).
//
// On s-bit vectors over GF(2), L(v) = fscx(v, 0, s) = R·M·v, with R the bit
// reversal and M = 1 + ρ + ρ⁻¹ (ρ the left rotation by one bit). Since
// R·ρ·R = ρ⁻¹, R·M·R = M, so L² = M² and L^k is M^k for even k and R·M^k for
// odd k. Every map below is therefore C + R·C' with C, C' circulants.
//
// Such a map T is zero exactly when T·e0 = T·e1 = 0. With c = C·e0 and
// c' = C'·e0: T·ej = ρ^j·c + R·ρ^j·c' = ρ^j·c + ρ^-j·R·c'. j = 0 gives
// c = R·c'; j = 1 then gives ρ²·c = c, and with both every T·ej vanishes.
//
// Circulants are the ring GF(2)[x]/(x^s - 1) acting on coefficient vectors
// (multiplying by x rotates), M is m = 1 + x + x⁻¹, and squaring is linear in
// characteristic 2, so m^(2^j) = 1 + x^(2^j) + x^-(2^j). A power of m applied
// to a vector is then one sparse product per bit of the exponent: O(s / 64)
// word operations each, not a dense product.
//
// Odd s >= 3 never agrees: L^s = R·M^s is the identity only if M^s = R, and
// R is no circulant (it sends e0, e1 to e(s-1), e(s-2); a circulant sends e1
// to the rotation by one of its image of e0, which would be e0).
//
// Even s: L^s = M^s is the identity iff m^s = 1 in GF(2)[x]/(x^s - 1), and
// that is decided in the much smaller ring of the odd part. Write s = 2^k·t,
// t odd. By Frobenius, m^s - 1 = (m^t - 1)^(2^k) and x^s - 1 = (x^t - 1)^(2^k).
// x^t - 1 is square-free (its derivative x^(t-1) shares no factor with it), so
// x^s - 1 divides (m^t - 1)^(2^k) iff each irreducible factor of x^t - 1
// divides m^t - 1, that is iff m^t = 1 in GF(2)[x]/(x^t - 1). Hence:
//   L^s = 1  iff  m^t = 1 mod x^t - 1,  the same answer for every k >= 1.
// That ring splits into fields, one per irreducible factor of x^t - 1, in
// which x becomes a t-th root of unity α; m^t = 1 iff m(α)^t = 1 for every
// such α. Two consequences decide most t at once:
// - 3 | t: a primitive cube root of unity ω is then a t-th root, and
//   m(ω) = ω⁻¹(ω² + ω + 1) = 0, so m is no unit and m^t = 1 fails.
// - q | t: x^q - 1 divides x^t - 1, so m^t = 1 mod x^t - 1 needs
//   m^t = 1 mod x^q - 1, a computation in the q-bit ring (one word for
//   q < 64). Tried for each prime factor q, it rejects nearly every
//   composite t at a fraction of the cost.
// For t = 2^j - 1 every t-th root of unity lies in GF(2^j)*, a group of order
// t, so m(α)^t = 1 unless m(α) = 0; and the cube roots are t-th roots iff
// 3 | 2^j - 1, iff j is even. So L^s = 1 for s = 2^k·(2^j - 1), k >= 1, j odd.
// Observed, not proven: the agreeing sizes s >= 2 are exactly these s with
// k >= 2 (tessaril-sizes --check-form compares the two).
//
// With m a unit (3 ∤ t) and t = P - N in non-adjacent form (P, N sums of
// powers of two), m^t = 1 iff m^P = m^N: about log2(t) / 3 products per side
// instead of one per set bit of t.
//
// The sum splits into
//   L^1 ^ ... ^ L^s = C_e + R·C_o,  c_e = q·g,  c_o = m·g,
//   g = 1 + q + ... + q^(s/2 - 1),  q = m²,
// and by the argument above it is zero iff c_e = R·c_o and x²·c_e = c_e.
// g comes from the binary digits of n = s/2, most significant first:
//   G_q(2a + b) = b + q^b·(1 + q)·G_{q²}(a),
// where q^(2^i) = 1 + x^(2^(i+1)) + x^-(2^(i+1)) and 1 + q^(2^i) has two terms.
#include <gmpxx.h>

#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <span>
#include <tessarilkex/agreement.hpp>
#include <vector>

#include "fscx_words.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

constexpr std::int64_t kLargestRingBits = std::int64_t{1} << 36;

// Elements of GF(2)[x]/(x^s - 1) as s-bit vectors, bit i the coefficient of
// x^i. Holds its scratch values so that the products reuse their limbs.
class CyclicRing {
 public:
  explicit CyclicRing(std::uint64_t s) : s_(s) {
    std::uint64_t power = 1 % s;
    for (auto& shift : powersOfTwo_) {
      shift = power;
      power = (2 * power) % s;  // power < s <= 2^63, so no wrap
    }
  }

  // x^(2^j) mod (x^s - 1) is x^(powerOfTwo(j)).
  std::uint64_t powerOfTwo(int j) const { return powersOfTwo_[static_cast<std::size_t>(j)]; }

  // v = v · (1 + x^k + x^-k), 0 <= k < s.
  void timesTrinomial(mpz_class& v, std::uint64_t k) {
    sum_ = v;
    addRotations(v, k);
    v.swap(sum_);
  }

  // v = v · (x^k + x^-k), 0 <= k < s.
  void timesBinomial(mpz_class& v, std::uint64_t k) {
    sum_ = 0;
    addRotations(v, k);
    v.swap(sum_);
  }

  // v · x^k, 0 <= k < s: v rotated left by k within s bits.
  mpz_class rotated(const mpz_class& v, std::uint64_t k) {
    mpz_class out;
    rotateInto(out, v, k);
    return out;
  }

  // The reversal R: bit i goes to bit s - 1 - i.
  mpz_class reversed(const mpz_class& v) const {
    mpz_class out;
    for (mp_bitcnt_t i = mpz_scan1(v.get_mpz_t(), 0); i < s_; i = mpz_scan1(v.get_mpz_t(), i + 1))
      mpz_setbit(out.get_mpz_t(), s_ - 1 - i);
    return out;
  }

 private:
  // sum_ ^= v·x^k ^ v·x^-k.
  void addRotations(const mpz_class& v, std::uint64_t k) {
    rotateInto(rotation_, v, k);
    sum_ ^= rotation_;
    rotateInto(rotation_, v, (s_ - k) % s_);
    sum_ ^= rotation_;
  }

  void rotateInto(mpz_class& out, const mpz_class& v, std::uint64_t k) {
    if (k == 0) {
      out = v;
      return;
    }
    // Masking before the shift keeps every value within s bits.
    mpz_tdiv_r_2exp(out.get_mpz_t(), v.get_mpz_t(), s_ - k);
    mpz_mul_2exp(out.get_mpz_t(), out.get_mpz_t(), k);
    mpz_tdiv_q_2exp(carry_.get_mpz_t(), v.get_mpz_t(), s_ - k);
    out |= carry_;
  }

  std::uint64_t s_;
  std::array<std::uint64_t, 64> powersOfTwo_{};
  mpz_class sum_, rotation_, carry_;
};

// m^e = 1 in GF(2)[x]/(x^q - 1) for odd q in 5..63: the product of the
// factors m^(2^i) = 1 + x^(2^i) + x^-(2^i) over the set bits i of e, in one word.
bool mPowerIsOneInOneWord(std::uint64_t e, unsigned q) {
  const words::Word mask = (words::Word{1} << q) - 1;
  // 0 < k < q: x^k is a rotation within q bits.
  const auto rotated = [&](words::Word v, unsigned k) {
    return ((v << k) | (v >> (q - k))) & mask;
  };
  words::Word r = 1;
  for (unsigned k = 2 % q; e != 0; e >>= 1, k = (2 * k) % q)
    if (e & 1) r ^= rotated(r, k) ^ rotated(r, q - k);
  return r == 1;
}

// The products of factors m^(2^i) in GF(2)[x]/(x^q - 1), q >= 2, on words.
class FactorProducts {
 public:
  explicit FactorProducts(std::uint64_t q)
      : layout_(q), zero_(layout_.words), scratch_(layout_.words + 1) {}

  // m^e: one sparse product per set bit of e. The vectors carry one zero word
  // past their end, which applyFactorXor reads.
  std::vector<words::Word> mToThe(std::uint64_t e) {
    std::vector<words::Word> v(layout_.words + 1);
    v[0] = 1;
    for (std::uint64_t k = 1 % layout_.bits; e != 0; e >>= 1, k = (2 * k) % layout_.bits) {
      if ((e & 1) == 0) continue;
      words::applyFactorXor(layout_, v, k, zero_, std::span(scratch_).first(layout_.words));
      v.swap(scratch_);
    }
    return v;
  }

 private:
  words::Layout layout_;
  std::vector<words::Word> zero_, scratch_;
};

// m^e = 1 in GF(2)[x]/(x^q - 1), for odd q >= 5 not divisible by 3 (m is then
// a unit): m^P = m^N for e = P - N in non-adjacent form.
bool mPowerIsOne(std::uint64_t e, std::uint64_t q) {
  if (q < 64) return mPowerIsOneInOneWord(e, static_cast<unsigned>(q));
  if (q > static_cast<std::uint64_t>(kLargestRingBits)) throw std::bad_alloc();
  std::uint64_t plus = 0, minus = 0;
  for (std::uint64_t r = e, bit = 1; r != 0; r >>= 1, bit <<= 1) {
    if ((r & 1) == 0) continue;
    if ((r & 3) == 1) {
      plus |= bit;
      r -= 1;
    } else {
      minus |= bit;
      r += 1;
    }
  }
  FactorProducts products(q);
  return products.mToThe(plus) == products.mToThe(minus);
}

// m^t = 1 in GF(2)[x]/(x^t - 1), for odd t >= 1, by the reduction above: no
// when 3 | t; no when it fails modulo x^q - 1 for a prime factor q < t,
// smallest first, each such test costing O(q / 64) per product; otherwise
// decided in the t-bit ring.
bool mToTheOddTIsOne(std::uint64_t t) {
  if (t == 1) return true;  // m = 1 + 1 + 1 = 1 in GF(2)[x]/(x - 1)
  if (t % 3 == 0) return false;
  std::uint64_t rest = t;
  // Trial division by 5, 7, 11, 13, ...: the numbers 6i ± 1, as 2 and 3 divide no t here.
  for (std::uint64_t q = 5, step = 2; q * q <= rest; q += step, step = 6 - step) {
    if (rest % q != 0) continue;
    if (!mPowerIsOne(t, q)) return false;
    while (rest % q == 0) rest /= q;
  }
  if (rest != 1 && rest != t && !mPowerIsOne(t, rest)) return false;
  return mPowerIsOne(t, t);
}

// g = 1 + q + ... + q^(n-1), q = m², by the digit recursion above.
mpz_class geometricSumOfMSquared(CyclicRing& ring, std::uint64_t n) {
  mpz_class g = 0;
  for (int i = static_cast<int>(std::bit_width(n)) - 1; i >= 0; --i) {
    const std::uint64_t k = ring.powerOfTwo(i + 1);  // q^(2^i) = m^(2^(i+1))
    ring.timesBinomial(g, k);
    if ((n >> i) & 1) {
      ring.timesTrinomial(g, k);
      g ^= 1;
    }
  }
  return g;
}

}  // namespace

bool revolvesToIdentity(std::int64_t s) {
  if (s <= 1) return true;
  if (s % 2 != 0) return false;
  const auto size = static_cast<std::uint64_t>(s);
  return mToTheOddTIsOne(size >> std::countr_zero(size));
}

bool isAgreeingSize(std::int64_t s) {
  if (s <= 1) return true;
  if (!revolvesToIdentity(s)) return false;
  // GMP aborts the process on values past its size field (about 2^37 bits):
  // report such sizes as the allocation failure they amount to.
  if (s > kLargestRingBits) throw std::bad_alloc();
  // The ring's three scratch values and at most five more at once, a
  // reallocation's copy, and one to spare.
  room::requireRoomForValues(static_cast<std::uint64_t>(s), 10);
  const auto size = static_cast<std::uint64_t>(s);
  CyclicRing ring(size);

  const mpz_class g = geometricSumOfMSquared(ring, size / 2);
  mpz_class evenTerms = g;  // c_e = m²·g
  ring.timesTrinomial(evenTerms, ring.powerOfTwo(1));
  mpz_class oddTerms = g;  // c_o = m·g
  ring.timesTrinomial(oddTerms, ring.powerOfTwo(0));
  return evenTerms == ring.reversed(oddTerms) &&
         ring.rotated(evenTerms, ring.powerOfTwo(1)) == evenTerms;
}

}  // namespace tessarilkex
