#include "eavesdrop/candidate_code.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "agreement/agreement_roots.hpp"
#include "agreement/gf2x_values.hpp"
#include "agreement/size_split.hpp"
#include "agreement/stop_check.hpp"
#include "room_for_values.hpp"

namespace tessarilkex::code {

void requireGcdDegree(const char* caller, std::uint64_t s, std::uint64_t t) {
  if (t > roots::kLargestGcdDegree)
    throw std::length_error(std::string(caller) + ": s = " + std::to_string(s) + ": the odd part " +
                            std::to_string(t) + " exceeds " +
                            std::to_string(roots::kLargestGcdDegree) +
                            ", the largest gcd computed, for p outside 0..s");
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

// G, as the agreement rank decides n0 (at the same odd parts, with the same
// refusals, named for s here).
NTL::GF2X goodRootPolynomial(std::uint64_t s, std::uint64_t t, const std::stop_token& stop) {
  try {
    return roots::goodRootPolynomial(t, true, stop);
  } catch (const std::length_error& error) {
    roots::refuseUndecided("keyCandidates", s, t, error);
  }
}

}  // namespace

Space spaceOf(std::uint64_t s, bool publicSizeZero, const std::stop_token& stop) {
  const auto [k, t] = splitSize(s);
  // The generator and the products on the way (NTL ends the process when
  // it finds no memory): values of s bits, counted generously.
  room::requireRoomForValues(s, 16);
  const bool withThreeTerms = publicSizeZero && t % 3 == 0;
  Space space;
  space.s = s;
  space.cyclic = k >= 1;
  const NTL::GF2X good = goodRootPolynomial(s, t, stop);
  space.divisibleByThreeTerms = withThreeTerms;
  if (k >= 1) {
    if (k == 1) {
      space.generator = NTL::sqr(good) / gf2x::onePlusX();
    } else {
      // G^(2^k) = G(x^(2^k)): squaring spreads the coefficients.
      space.generator = good;
      for (int i = 0; i < k; ++i) NTL::sqr(space.generator, space.generator);
    }
    if (withThreeTerms) space.generator *= gf2x::threeTerms();
    return space;
  }
  space.symmetricModulus = good / gf2x::onePlusX();
  space.symmetricPart = gf2x::cycle(t) / space.symmetricModulus;
  space.generator = space.symmetricModulus;
  if (withThreeTerms) space.generator *= gf2x::threeTerms();
  return space;
}

SumImage imageOfSum(std::uint64_t s, std::uint64_t n, bool withNilpotent) {
  const auto [k, t] = splitSize(s);
  requireGcdDegree("keyCandidates", s, t);
  // The generator, the sums of powers and the products on the way.
  room::requireRoomForValues(s, 16);
  const int a = std::countr_zero(n);
  const NTL::GF2X good = roots::rootsWithPowerOne(t, n >> a);
  const NTL::GF2X pairs = good / gf2x::onePlusX();  // H'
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
      rest *= NTL::power(gf2x::onePlusX(), static_cast<long>(blockSize));
      atOne = std::min(4 * ((std::uint64_t{1} << a) - 1), blockSize);
    } else {
      atOne = blockSize;
    }
  }
  NTL::GF2X generator = NTL::power(gf2x::onePlusX(), static_cast<long>(atOne));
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
    generator *= gf2x::threeTerms();
    space.divisibleByThreeTerms = !space.cyclic;
  }
  space.generator.swap(generator);
  return {std::move(space), std::move(rest)};
}

bool contains(const Space& space, const NTL::GF2X& f) {
  if (space.divisibleByThreeTerms && !NTL::IsZero(f % gf2x::threeTerms())) return false;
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
