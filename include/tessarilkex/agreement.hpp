/// @file
/// @brief Which sizes s make the two parties of an exchange agree.
///
/// Two records made with the same s and p (0 <= p <= s) reach the same fa
/// for every draw of a, b exactly at the agreeing sizes: for s >= 2, the
/// s = 2^k * (2^j - 1) with k >= 2 and j odd (4, 8, 16, 28, 32, 56, 64, 112,
/// ...). That is a theorem, proven in docs/agreeing-sizes.md, and the calls
/// here answer from it at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <tessarilkex/export.hpp>

namespace tessarilkex {

/// @brief Whether the parties agree for every draw at size s.
///
/// True when, for s and any public size p with 0 <= p <= s, the two parties'
/// final values agree for every draw: with L(v) = fscx(v, 0, s), exactly
/// when L^s is the identity (revolvesToIdentity) and L^1 ^ L^2 ^ ... ^ L^s
/// is zero. By the theorem, for s >= 2 exactly when s = 2^k * (2^j - 1) with
/// k >= 2 and j odd; odd s never agrees.
///
/// s <= 1 answers true: a and b are drawn below 2^s - 1 <= 1, so every a, b,
/// d and fa is 0 and the parties agree trivially, with nothing secret. Such
/// sizes are useless for an exchange, and listings of agreeing sizes start
/// at 2.
///
/// Cost: O(1), for every 64-bit s. Keeps no state, allocates nothing, throws
/// nothing.
TESSARILKEX_API bool isAgreeingSize(std::int64_t s);

/// @brief Whether L^s is the identity, the first half of the agreement
/// criterion.
///
/// By the theorem, for s >= 2 exactly when s = 2^k * (2^j - 1) with k >= 1
/// and j odd (2 and 14, say, revolve but do not agree); odd s >= 3 never.
/// s <= 1: true, as for isAgreeingSize.
///
/// Cost: O(1), for every 64-bit s. Keeps no state, allocates nothing, throws
/// nothing.
TESSARILKEX_API bool revolvesToIdentity(std::int64_t s);

/// @brief The rank r of the map whose kernel is the set of draws on which
/// the parties agree.
///
/// The two final values differ by T(a_A ^ a_B, b_A ^ b_B) with
/// T(u, w) = (L^s + 1)u + S_s w, whatever p in 0..s, so the parties agree
/// exactly when the differences of their draws lie in the kernel of T, of
/// codimension r. r = 0 exactly at the agreeing sizes; r = 1 at
/// s = 2 * (2^j - 1), j odd (2, 14, 62, 254, ...), where the parties agree for
/// half the draws; r = 5 at 6, 30 and 126; r = 8 at 12 and 60. The closed
/// form (docs/agreeing-sizes.md): with s = 2^k * t, t odd, and B the number
/// of t-th roots of unity z with m(z)^t != 1, m = x^-1 + 1 + x,
/// r = (t + 1 + B) / 2 for k = 0, 2B + 1 for k = 1 and 2^k * B for k >= 2.
/// s <= 1: 0 (every value is 0).
///
/// Exact for every 64-bit s. n0 = t - B is decided from the structure of t
/// (docs/agreeing-sizes.md): closed forms when t = 2^j - 1 or when -1 is a
/// power of 2 modulo t, the reduction of t to two smaller divisors (the
/// twist), a relation between y^s' and y^r' that confines the good roots to
/// a polynomial of degree 4 r's' <= 2^19, and otherwise the gcd of degree t
/// itself, for t <= 2^26. So every s <= 2^26 is answered, and nearly every
/// larger one: 1 of 10,000 random s < 2^62 was refused (BENCHMARKS.md). An s
/// that none of these decides within those bounds (for example one with the
/// prime factor 761838257287 of 2^67 - 1, modulo which 2 has order 67 and
/// index about 10^10) throws std::length_error, whose what() names s, the
/// divisor of t left undecided and why ("agreementRank: s = 761838257287:
/// the odd part 761838257287 is not decided: no relation of Lemma F ...").
/// Never a wrong answer, and a refusal comes within milliseconds.
///
/// Cost: factoring t (FLINT) and the orders of 2 modulo its primes, then
/// polynomials of low degree: a median of about 0.05 ms for random s < 2^62,
/// and every s from 2 to 10^5 in about 0.7 s together. The gcd of degree t
/// costs O(M(t) log t) (NTL's half-gcd over gf2x): 0.2 s at t = 10^6, up to
/// about half a minute near 2^26 when the gcd itself has a large degree
/// (33 s at t = 7(2^23 - 1)); the other methods decide nearly every t first
/// (every odd t <= 40001 without it). Memory: about 2t bytes for the gcd,
/// checked before it is taken (std::bad_alloc when it cannot be had), little
/// otherwise. Keeps no state; throws nothing but the above and
/// std::bad_alloc.
TESSARILKEX_API std::int64_t agreementRank(std::int64_t s);

/// @brief The ranks of the two halves of T(u, w) = (L^s + 1)u + S_s w.
struct AgreementRanks {
  std::int64_t whole;         ///< r, the rank of T (agreementRank)
  std::int64_t powerPlusOne;  ///< the rank of L^s + 1: r - 1 when 4 does not divide s, else r
  std::int64_t sum;           ///< the rank of S_s = L + ... + L^s: r - 2 when 3 divides s, else r
};

/// @brief r and the ranks of L^s + 1 and of S_s, which the probability of
/// agreement is made of; sum is also the number of key bits an eavesdropper
/// lacks when p = 0 (d then gives a away).
///
/// s <= 1: all 0. Cost and errors: those of agreementRank(s).
TESSARILKEX_API AgreementRanks agreementRanks(std::int64_t s);

/// @brief A probability too small for a double: mantissa * 2^exponent.
struct Log2Probability {
  std::int64_t exponent;  ///< -r, the rank of agreement (0 for s <= 1)
  double mantissa;        ///< 1 <= mantissa < 2
  /// log2 of the probability as a double (exact to a double's precision for
  /// exponents of magnitude below 2^53).
  double log2() const { return static_cast<double>(exponent) + std::log2(mantissa); }
};

/// @brief The probability of agreementProbability, exactly at every size:
/// mantissa * 2^exponent is it rounded to a double's 53-bit mantissa, with
/// an exponent no double can hold (2^-2049 at s = 4095, 2^-4097 at 4097).
///
/// For s >= 2 the probability is 2^-r * X with 1 <= X < 2 (docs/agreeing-
/// sizes.md), so the exponent is -r and the mantissa X; X = 1 to a double's
/// precision for s >= 64. s <= 1: exponent 0, mantissa 1.
///
/// Cost and errors: those of agreementRank(s).
TESSARILKEX_API Log2Probability agreementLog2Probability(std::int64_t s);

/// @brief The probability that two records made with size s and any p in
/// 0..s reach the same final value.
///
/// Exact for the records' draws (a and b uniform on 0 .. 2^s - 2, each
/// party's independent), rounded to a double: with e = 1 / (2^s - 1)^2,
/// (1 - e)^2 * 2^-r + e(1 - e)(2^-r_S + 2^-r_L) + e^2, where r is
/// agreementRank(s), r_S = r - 2 when 3 divides s (else r) is the rank of
/// S_s, and r_L = r - 1 when 4 does not divide s (else r) that of L^s + 1.
/// About 2^-r: 1 at the agreeing sizes, 5/9 at s = 2, just above 1/2 at 14
/// and 62, about 1/32 at 6 and 30. Below the smallest double (r > 1074) it
/// is 0: agreementLog2Probability gives it at every size.
/// s <= 1: 1.
///
/// Cost and errors: those of agreementRank(s).
TESSARILKEX_API double agreementProbability(std::int64_t s);

}  // namespace tessarilkex
