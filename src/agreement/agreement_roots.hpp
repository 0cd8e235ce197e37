// The count n0(t) of good t-th roots of unity, of which the agreement rank
// and the eavesdropper's space are made (docs/agreeing-sizes.md, Theorem R
// and "Deciding n0 without a gcd of degree t"). Internal to the library.
//
// For odd t, z ranges over the t-th roots of unity over the algebraic closure
// of GF(2); z is good when m(z)^t = 1, m = x^-1 + 1 + x. n0(t) =
// deg gcd(x^t - 1, m^t - 1 mod x^t - 1) and B(t) = t - n0(t).
#pragma once

#include <NTL/GF2X.h>

#include <cstdint>
#include <stdexcept>
#include <stop_token>

namespace tessarilkex::roots {

// How a count was decided (at the top level; the twist decides its divisors
// by any of them).
enum class Method {
  mersenne,   // t = 2^E - 1: n0 = t - 2[E even]
  minusOne,   // -1 is a power of 2 modulo t: n0 = 1
  twist,      // Lemma T: n0(a) + n0(b) - n0(gcd(a, b)) for two proper divisors
  frobenius,  // Lemma F: a relation of low degree between y^s' and y^r'
  gcd,        // the gcd of degree t itself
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
// structured methods there too. Polls stop between the divisors and the
// methods (not inside one gcd or one relation's polynomials) and throws
// std::system_error (operation_canceled) when it is asked.
GoodRoots goodRoots(std::uint64_t t, bool smallByGcd = true, const std::stop_token& stop = {});

// G = gcd(x^t - 1, m^t - 1 mod x^t - 1) itself, whose roots are the good
// ones, of degree n0(t): decided as goodRoots decides the count, for
// exactly the same t (the same std::length_error elsewhere), then built by
// the method that decided it: a closed form where the count says which
// roots are good (all, all but the primitive cube roots of unity, 1
// alone), the twist's lcm of the divisors' G, the relation's roots y mapped
// to y^s', or the gcd. Cost: goodRoots', then products of degree up to t,
// or a minimal polynomial of degree n0 <= 2^19 after a relation; memory for
// polynomials of t bits (checked first for the gcd; callers check room for
// the rest).
NTL::GF2X goodRootPolynomial(std::uint64_t t, bool smallByGcd = true,
                             const std::stop_token& stop = {});

// gcd(x^t - 1, m^e - 1 mod x^t - 1) for odd t >= 1 and any e >= 1: the t-th
// roots of unity z with m(z)^e = 1, by the gcd of degree t at any t (e = t
// gives G). Cost: m^e by one sparse product of O(t / 64) words per set bit
// of e, then NTL's half-gcd, O(M(t) log t); about 2t bytes of memory,
// checked first (std::bad_alloc when it cannot be had).
NTL::GF2X rootsWithPowerOne(std::uint64_t t, std::uint64_t e);

// goodRoots' std::length_error for the odd part t of s, named for the call
// that asked: "CALLER: s = S: the odd part T is not decided: " and why.
[[noreturn]] void refuseUndecided(const char* caller, std::uint64_t s, std::uint64_t t,
                                  const std::length_error& why);

// n0(t) by the gcd of degree t alone (deg rootsWithPowerOne(t, t)), at any
// odd t >= 1: the independent check of goodRoots. Cost: O(t / 64 log t) words for m^t, then NTL's
// half-gcd, O(M(t) log t): 0.2 s at t = 10^6, 33 s at t = 58720249 (whose
// gcd has degree 8388613), and about 2 t bytes of memory, checked first
// (std::bad_alloc when it cannot be had).
std::uint64_t goodRootsByGcd(std::uint64_t t);

}  // namespace tessarilkex::roots
