// The count n0(t) of good t-th roots of unity, of which the agreement rank
// and the eavesdropper's space are made (docs/agreeing-sizes.md, Theorem R
// and "Deciding n0 without a gcd of degree t"). Internal to the library.
//
// For odd t, z ranges over the t-th roots of unity over the algebraic closure
// of GF(2); z is good when m(z)^t = 1, m = x^-1 + 1 + x. n0(t) =
// deg gcd(x^t - 1, m^t - 1 mod x^t - 1) and B(t) = t - n0(t).
#pragma once

#include <cstdint>

namespace tessarilkex::roots {

// How a count was decided (at the top level; the twist decides its divisors
// by any of them).
enum class Method {
  mersenne,    // t = 2^E - 1: n0 = t - 2[E even]
  minusOne,    // -1 is a power of 2 modulo t: n0 = 1
  twist,       // Lemma T: n0(a) + n0(b) - n0(gcd(a, b)) for two proper divisors
  frobenius,   // Lemma F: a relation of low degree between y^s' and y^r'
  gcd,         // the gcd of degree t itself
};

struct GoodRoots {
  std::uint64_t count;
  Method method;
};

// The bounds past which no method is tried: a Lemma F relation r' s' <= 2^17
// (polynomials of degree up to 2^19), a gcd of degree t <= 2^26.
inline constexpr std::uint64_t kLargestRelationProduct = std::uint64_t{1} << 17;
inline constexpr std::uint64_t kLargestGcdDegree = std::uint64_t{1} << 26;
// Up to this, the gcd decides at once: it is as fast as anything else there.
inline constexpr std::uint64_t kSmallOddPart = 1024;

// n0(t) for odd t >= 1 (t < 2^63), by the closed forms, the twist, a
// relation, and the gcd within its bound, in that order. Throws
// std::length_error, its what() saying why (without naming a caller), when
// none of them decides t within the bounds above. Never a wrong count.
// smallByGcd = false keeps the gcd for the t that nothing else decides even
// below kSmallOddPart (where it is otherwise the fastest), to check the
// structured methods there too.
GoodRoots goodRoots(std::uint64_t t, bool smallByGcd = true);

// n0(t) by the gcd of degree t alone, at any odd t >= 1: the independent
// check of goodRoots. Cost: O(t / 64 log t) words for m^t, then NTL's
// half-gcd, O(M(t) log t): 0.2 s at t = 10^6, 33 s at t = 58720249 (whose
// gcd has degree 8388613), and about 2 t bytes of memory, checked first
// (std::bad_alloc when it cannot be had).
std::uint64_t goodRootsByGcd(std::uint64_t t);

}  // namespace tessarilkex::roots
