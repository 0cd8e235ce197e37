// The eavesdropper's space for 0 <= p <= s as polynomials over GF(2)
// (docs/agreeing-sizes.md, Theorem C). Internal to the library.
//
// With s = 2^k t, t odd, N = 2^k, P = 1 + x + x^2 and
// G = gcd(x^t - 1, P^t - 1 mod x^t - 1) (its roots are the good t-th roots
// of unity z, m(z)^t = 1), the image W of Φ(L) is
//   k >= 2: the multiples of G^N modulo x^s - 1;
//   k = 1:  the multiples of G^2 / (x + 1);
//   k = 0:  the f with f + R f a multiple of H = G / (x + 1), R the bit
//           reversal (the multiples of H, and one symmetric line for each
//           pair z, 1/z of good roots other than 1).
// For p = 0 the space is Im S_s = L(W): W's values that P divides too (P
// divides x^s - 1 when 3 divides s; otherwise the condition is void).
#pragma once

#include <NTL/GF2X.h>
#include <gmpxx.h>

#include <cstdint>
#include <stop_token>
#include <vector>

namespace tessarilkex::code {

// Throws std::length_error, naming the caller and s, when the odd part t
// of s is past the largest gcd of degree t taken (roots::kLargestGcdDegree):
// for p outside 0..s, whose roots with m(z)^n = 1 have only the gcd.
void requireGcdDegree(const char* caller, std::uint64_t s, std::uint64_t t);

struct Space {
  std::uint64_t s = 0;
  // A cyclic code: the multiples of the generator. Otherwise (odd s) the
  // multiples of the generator (H, or H P for p = 0 when 3 divides s) and
  // the symmetric values below.
  bool cyclic = true;
  NTL::GF2X generator;
  // Not cyclic only: H, and (x^t - 1) / H, whose multiples are the pieces of
  // the good roots other than 1, where the space keeps the symmetric values.
  NTL::GF2X symmetricModulus, symmetricPart;
  // p = 0 and 3 divides s: P divides every value of the space.
  bool divisibleByThreeTerms = false;

  std::uint64_t dimension() const;
};

// The space for s >= 2 and public size 0 (publicSizeZero) or 1..s, with G
// from roots::goodRootPolynomial. Checks room for its polynomials
// (std::bad_alloc); std::length_error ("keyCandidates: s = S: the odd part
// T is not decided: ...") exactly where agreementRank(s) refuses. Polls
// stop while G is decided.
Space spaceOf(std::uint64_t s, bool publicSizeZero, const std::stop_token& stop = {});

// The image of S_n at size s (and for withNilpotent, all of the pieces of
// the primitive cube roots of unity besides; docs/agreeing-sizes.md,
// Theorem U): the space `ideal` of the form above, and on the pieces of
// `rest` the images S_n(x^i C), C = (x^s - 1) / rest, for i below the
// degree of the part of ideal's generator that divides rest. For
// s = 2^k t, n = 2^a n', n' odd, rest holds the pairs of roots z, 1/z != 1
// with m(z)^n' = 1 when a = 0 < k, and the piece of z = 1 when k >= 2 and
// 2 <= 2^a <= 2^(k-1): there the image is no ideal, but holds the ideal's
// part (S_n^2 is a multiplication there). rest = 1 when there are none.
struct SumImage {
  Space ideal;
  NTL::GF2X rest;
};
// std::length_error past requireGcdDegree's bound.
SumImage imageOfSum(std::uint64_t s, std::uint64_t n, bool withNilpotent);

// Whether f (deg f < s) lies in the space.
bool contains(const Space& space, const NTL::GF2X& f);

// A basis of the space: the generator shifted, then for k = 0 the symmetric
// values. Checks room for all of them first (std::bad_alloc); polls stop
// between values.
std::vector<mpz_class> basisOf(const Space& space, const std::stop_token& stop);

}  // namespace tessarilkex::code
