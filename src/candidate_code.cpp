#include "candidate_code.hpp"

#include <NTL/GF2XFactoring.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "agreement_roots.hpp"
#include "gf2x_values.hpp"
#include "room_for_values.hpp"
#include "stop_check.hpp"

namespace tessarilkex::code {

SizeParts splitSize(std::uint64_t s) {
  const int k = std::countr_zero(s);
  return {k, s >> k};
}

NTL::GF2X threeTerms() {
  NTL::GF2X p;
  for (long i = 0; i < 3; ++i) NTL::SetCoeff(p, i);
  return p;
}

namespace {

NTL::ZZ toZZ(std::uint64_t e) {
  NTL::ZZ z(static_cast<long>(e >> 32));
  z <<= 32;
  z += static_cast<long>(e & 0xffffffffU);
  return z;
}

bool isAllOnesOfWidth(std::uint64_t t, int& width) {
  if (!std::has_single_bit(t + 1)) return false;
  width = std::countr_zero(t + 1);
  return true;
}

}  // namespace

NTL::GF2X goodRoots(std::uint64_t t, std::uint64_t e) {
  const NTL::GF2X cycle = gf2x::cycle(t);
  int width = 0;
  // t = 2^E - 1, e = t: every z lies in GF(2^E)*, so m(z)^t = 1 unless
  // m(z) = 0, which the primitive cube roots of unity do; they are t-th
  // roots exactly when E is even.
  if (e == t && isAllOnesOfWidth(t, width)) return width % 2 == 1 ? cycle : cycle / threeTerms();
  const NTL::GF2XModulus modulus(cycle);
  NTL::GF2X power;
  NTL::PowerMod(power, threeTerms() % modulus, toZZ(e), modulus);
  NTL::GF2X xPower;
  NTL::SetCoeff(xPower, static_cast<long>(e % t));
  return NTL::GCD(cycle, power + xPower);
}

std::uint64_t Space::dimension() const {
  const auto degree = static_cast<std::uint64_t>(NTL::deg(generator));
  if (cyclic) return s - degree;
  // The multiples of the generator, and half the pieces of the other good
  // roots.
  const auto paired = static_cast<std::uint64_t>(NTL::deg(symmetricModulus));
  return s - degree + paired / 2;
}

namespace {

// x + 1.
NTL::GF2X onePlusX() {
  return NTL::GF2X(1, 1) + 1;
}

// The number of good roots, as the agreement rank counts them (at sizes
// beyond any gcd); its std::length_error where it cannot, naming s.
std::uint64_t goodRootCount(std::uint64_t s, std::uint64_t t) {
  try {
    return roots::goodRoots(t).count;
  } catch (const std::length_error& error) {
    throw std::length_error("keyCandidates: s = " + std::to_string(s) + ": " + error.what());
  }
}

// G = gcd(x^t - 1, P^t - 1) with n0 roots: at once where n0 says which
// roots they are (all, all but the cube roots of unity, only 1), otherwise
// the gcd, up to kLargestGcd.
NTL::GF2X goodRootsWithCount(std::uint64_t s, std::uint64_t t, std::uint64_t n0) {
  if (n0 == 1) return onePlusX();
  if (n0 == t) return gf2x::cycle(t);
  if (n0 + 2 == t && t % 3 == 0) return gf2x::cycle(t) / threeTerms();
  if (t > kLargestGcd)
    throw std::length_error("keyCandidates: the odd part of s = " + std::to_string(s) +
                            " exceeds " + std::to_string(kLargestGcd) +
                            ", and its good roots have no closed form");
  return goodRoots(t, t);
}

}  // namespace

Space spaceOf(std::uint64_t s, bool publicSizeZero) {
  const auto [k, t] = splitSize(s);
  // The generator and the products on the way (NTL ends the process when
  // it finds no memory): values of s bits, counted generously.
  room::requireRoomForValues(s, 16);
  const std::uint64_t n0 = goodRootCount(s, t);
  const bool withThreeTerms = publicSizeZero && t % 3 == 0;
  Space space;
  space.s = s;
  space.cyclic = k >= 1;
  const NTL::GF2X good = goodRootsWithCount(s, t, n0);
  space.divisibleByThreeTerms = withThreeTerms;
  if (k >= 1) {
    if (k == 1) {
      space.generator = NTL::sqr(good) / onePlusX();
    } else {
      // G^(2^k) = G(x^(2^k)): squaring spreads the coefficients.
      space.generator = good;
      for (int i = 0; i < k; ++i) NTL::sqr(space.generator, space.generator);
    }
    if (withThreeTerms) space.generator *= threeTerms();
    return space;
  }
  space.symmetricModulus = good / onePlusX();
  space.symmetricPart = gf2x::cycle(t) / space.symmetricModulus;
  space.generator = space.symmetricModulus;
  if (withThreeTerms) space.generator *= threeTerms();
  return space;
}

SumImage imageOfSum(std::uint64_t s, std::uint64_t n, bool withNilpotent) {
  const auto [k, t] = splitSize(s);
  if (t > kLargestGcd)
    throw std::length_error("keyCandidates: the odd part of s = " + std::to_string(s) +
                            " exceeds " + std::to_string(kLargestGcd) + " for p outside 0..s");
  // The generator, the sums of powers and the products on the way.
  room::requireRoomForValues(s, 16);
  const int a = std::countr_zero(n);
  const NTL::GF2X good = goodRoots(t, n >> a);
  const NTL::GF2X pairs = good / onePlusX();  // H'
  const std::uint64_t blockSize = std::uint64_t{1} << k;
  Space space;
  space.s = s;
  NTL::GF2X rest(1);
  // The pieces of z = 1: (L + 1)^(2^a - 1) there, which keeps all, u P_1 or
  // nothing (the exponent of x + 1), or for k >= 2 and 2^a <= N/2 a space
  // that is no ideal.
  std::uint64_t atOne = 0;
  if (a >= 1) {
    if (k <= 1) {
      atOne = a == 1 ? 1 : blockSize;
    } else if (a < 63 && (std::uint64_t{1} << a) - 1 < blockSize / 2) {
      // The image T P_1 of T = (L + 1)^(2^a - 1) holds T^2 P_1, the
      // multiples of u^(4(2^a - 1)) there ((L + 1)^2 = x^-2 u^4).
      rest *= NTL::power(onePlusX(), static_cast<long>(blockSize));
      atOne = std::min(4 * ((std::uint64_t{1} << a) - 1), blockSize);
    } else {
      atOne = blockSize;
    }
  }
  NTL::GF2X generator = NTL::power(onePlusX(), static_cast<long>(atOne));
  if (NTL::deg(pairs) > 0) {
    if (a == 0 && k >= 1) {
      // The image of L - λ on each pair holds that of (L - λ)^2 =
      // (M - m(z))^2: the multiples of H'^2 there.
      rest *= NTL::power(pairs, static_cast<long>(blockSize));
      generator *= NTL::sqr(pairs);
    } else if (a == 0) {
      // k = 0: the symmetric line of each pair, as in spaceOf.
      space.cyclic = false;
      space.symmetricModulus = pairs;
      space.symmetricPart = gf2x::cycle(t) / pairs;
      generator *= pairs;
    } else {
      const std::uint64_t power = a < 63 ? std::min(std::uint64_t{1} << a, blockSize) : blockSize;
      generator *= NTL::power(pairs, static_cast<long>(power));
    }
  }
  // L = RM has the image P Q_ω on the cube roots' pieces.
  if (t % 3 == 0 && !withNilpotent) {
    generator *= threeTerms();
    space.divisibleByThreeTerms = !space.cyclic;
  }
  space.generator.swap(generator);
  return {std::move(space), std::move(rest)};
}

bool contains(const Space& space, const NTL::GF2X& f) {
  if (space.divisibleByThreeTerms && !NTL::IsZero(f % threeTerms())) return false;
  if (space.cyclic) return NTL::IsZero(f % space.generator);
  return NTL::IsZero((f + gf2x::reversal(f, space.s)) % space.symmetricModulus);
}

std::vector<mpz_class> basisOf(const Space& space, const std::stop_token& stop) {
  const std::uint64_t dimension = space.dimension();
  room::requireRoomForBasis(space.s, dimension);
  std::vector<mpz_class> basis;
  basis.reserve(dimension);
  const mpz_class generator = gf2x::toValue(space.generator);
  const std::uint64_t shifts = space.s - static_cast<std::uint64_t>(NTL::deg(space.generator));
  for (std::uint64_t i = 0; i < shifts; ++i) {
    if (i % 1024 == 0) throwIfStopped(stop);
    basis.emplace_back(generator << static_cast<mp_bitcnt_t>(i));
  }
  if (space.cyclic) return basis;
  // The pieces of the good z != 1 are the multiples of symmetricPart = Q.
  // R maps x^i Q to x^(c - i) Q with c = -1 - deg Q (Q is its own
  // reciprocal), so with 2h = c modulo s (s odd), the values
  // x^h (x^j + x^-j) Q, j = 0 .. deg H / 2 - 1 (x^h Q for j = 0), are fixed
  // by R and independent: they are the symmetric part.
  const std::uint64_t s = space.s;
  const std::uint64_t pairs = static_cast<std::uint64_t>(NTL::deg(space.symmetricModulus)) / 2;
  const auto degree = static_cast<std::uint64_t>(NTL::deg(space.symmetricPart));
  std::uint64_t c = (s - 1 - degree % s) % s;
  if (c % 2 == 1) c += s;
  const std::uint64_t h = c / 2;
  for (std::uint64_t j = 0; j < pairs; ++j) {
    if (j % 256 == 0) throwIfStopped(stop);
    NTL::GF2X v = gf2x::rotate(space.symmetricPart, h + j, s);
    if (j > 0) v += gf2x::rotate(space.symmetricPart, (h + s - j % s) % s, s);
    basis.push_back(gf2x::toValue(v));
  }
  return basis;
}

}  // namespace tessarilkex::code
