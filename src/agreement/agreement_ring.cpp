// Deciding the agreeing sizes with a few products in GF(2)[x]/(x^s - 1).
//
// On s-bit vectors, L(v) = fscx(v, 0, s) = R·M·v with R the bit reversal and
// M = 1 + ρ + ρ⁻¹ (ρ the rotation by one bit). R·ρ·R = ρ⁻¹ gives R·M·R = M,
// so L² = M², and L^k is M^k for even k and R·M^k for odd k: every map below
// is C + R·C' with C, C' circulants, that is, elements of the ring
// GF(2)[x]/(x^s - 1) acting on coefficient vectors, M being m = 1 + x + x⁻¹.
//
// Such a map T is zero exactly when T·e0 = T·e1 = 0. With c = C·e0 and
// c' = C'·e0: T·ej = ρ^j·c + R·ρ^j·c' = ρ^j·c + ρ^-j·R·c'. j = 0 gives
// c = R·c'; j = 1 then gives ρ²·c = c, and with both every T·ej vanishes.
//
// Odd s >= 3: L^s = R·M^s is the identity only if M^s = R, and R is no
// circulant (a circulant sends e1 to the rotation of its image of e0).
//
// Even s = 2^k·t, t odd: L^s = M^s is the identity iff m^s = 1 modulo
// x^s - 1. By Frobenius m^s - 1 = (m^t - 1)^(2^k) and x^s - 1 = (x^t - 1)^(2^k),
// and x^t - 1 is square-free (its derivative x^(t-1) shares no factor with
// it), so that holds iff m^t = 1 modulo x^t - 1: one answer for every k >= 1.
// That ring splits into fields in which x becomes a t-th root of unity α, and
// m^t = 1 iff m(α)^t = 1 for each. So:
// - 3 | t: a primitive cube root of unity ω is a t-th root, m(ω) = 0: no.
// - q | t: x^q - 1 divides x^t - 1, so m^t = 1 also holds modulo x^q - 1,
//   a much smaller ring: tried for each prime factor q first.
// With 3 ∤ t, m is a unit, and for t = P - N in non-adjacent form (P, N sums
// of powers of two), m^t = 1 iff m^P = m^N: about log2(t) / 3 products per
// side instead of one per set bit of t.
//
// The sum splits into
//   L^1 + ... + L^s = C_e + R·C_o,  c_e = q·g,  c_o = m·g,
//   g = 1 + q + ... + q^(s/2 - 1),  q = m²,
// and by the argument above it is zero iff c_e = R·c_o and x²·c_e = c_e, the
// latter being (x + x⁻¹)·c_e = 0 after a division by x. g comes from the
// binary digits of n = s/2, most significant first:
//   G_q(2a + b) = b + q^b·(1 + q)·G_{q²}(a),
// where q^(2^i) = 1 + x^(2^(i+1)) + x^-(2^(i+1)) and 1 + q^(2^i) is the
// binomial x^(2^(i+1)) + x^-(2^(i+1)).
#include "agreement/agreement_ring.hpp"

#include <algorithm>
#include <bit>

#include "agreement/cyclic_ring.hpp"

namespace tessarilkex::ring {
namespace {

// m^e = 1 modulo x^q - 1, for odd q >= 5 not divisible by 3.
bool mPowerIsOne(std::uint64_t e, std::uint64_t q) {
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
  CyclicRing ring(q);
  return ring.mToThe(plus) == ring.mToThe(minus);
}

// m^t = 1 modulo x^t - 1, for odd t >= 1.
bool mToTheOddPartIsOne(std::uint64_t t) {
  if (t == 1) return true;  // m = 1 + 1 + 1 = 1 modulo x - 1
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
CyclicRing::Element geometricSumOfMSquared(CyclicRing& ring, std::uint64_t n) {
  CyclicRing::Element g(ring.layout().words + 1);
  for (int i = static_cast<int>(std::bit_width(n)) - 1; i >= 0; --i) {
    const std::uint64_t k = ring.twoPower(i + 1);  // q^(2^i) = m^(2^(i+1))
    ring.timesBinomial(g, k);
    if (((n >> i) & 1) != 0) {
      ring.timesTrinomial(g, k);
      g[0] ^= 1;
    }
  }
  return g;
}

}  // namespace

bool revolvesToIdentity(std::int64_t s) {
  if (s % 2 != 0) return false;
  const auto size = static_cast<std::uint64_t>(s);
  return mToTheOddPartIsOne(size >> std::countr_zero(size));
}

bool sumVanishes(std::int64_t s) {
  const auto size = static_cast<std::uint64_t>(s);
  CyclicRing ring(size);
  const CyclicRing::Element g = geometricSumOfMSquared(ring, size / 2);
  CyclicRing::Element evenTerms = g;  // c_e = m²·g
  ring.timesTrinomial(evenTerms, ring.twoPower(1));
  CyclicRing::Element oddTerms = g;  // c_o = m·g
  ring.timesTrinomial(oddTerms, ring.twoPower(0));
  if (evenTerms != ring.reversed(oddTerms)) return false;
  ring.timesBinomial(evenTerms, 1);
  return std::all_of(evenTerms.begin(), evenTerms.end(), [](words::Word w) { return w == 0; });
}

bool oddTermsVanishTimesOnePlusX(std::int64_t s) {
  const auto size = static_cast<std::uint64_t>(s);
  CyclicRing ring(size);
  CyclicRing::Element oddTerms = geometricSumOfMSquared(ring, size / 2);
  ring.timesTrinomial(oddTerms, ring.twoPower(0));  // c_o = m·g
  // (1 + x)·c_o = 0 iff x·c_o = c_o: c_o rotated left by one bit, the bit
  // at s - 1 coming back at 0, is c_o itself.
  const std::size_t words = ring.layout().words;
  CyclicRing::Element rotated(oddTerms.size());
  for (std::size_t w = 0; w < words; ++w)
    rotated[w] = (oddTerms[w] << 1) | (w > 0 ? oddTerms[w - 1] >> (words::kWordBits - 1) : 0);
  const std::uint64_t top = size - 1;
  rotated[words - 1] &= ring.layout().topMask;
  rotated[0] |= (oddTerms[top / words::kWordBits] >> (top % words::kWordBits)) & 1;
  return rotated == oddTerms;
}

bool isAgreeingSize(std::int64_t s) {
  return revolvesToIdentity(s) && sumVanishes(s);
}

AgreeingScan::AgreeingScan(std::int64_t limit)
    : limit_(limit), oddPartPasses_(static_cast<std::size_t>(limit > 2 ? limit / 4 + 1 : 1)) {}

bool AgreeingScan::decideNext() {
  const std::int64_t s = ++decided_;
  if (s % 2 != 0) return false;
  const auto zeros = std::countr_zero(static_cast<std::uint64_t>(s));
  const auto slot = static_cast<std::size_t>(((s >> zeros) - 1) / 2);
  if (zeros == 1) oddPartPasses_[slot] = revolvesToIdentity(s);
  return oddPartPasses_[slot] && sumVanishes(s);
}

}  // namespace tessarilkex::ring
