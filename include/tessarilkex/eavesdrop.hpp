/// @file
/// @brief What a passive eavesdropper learns from one exchange: the key at an
/// agreeing size, all but at most agreementRank(s) of its bits elsewhere.
///
/// FSCX is linear over GF(2). With L(v) = fscx(v, 0, s),
/// fscx(x, y) = L(x) ^ L(y), and S_m = L + L^2 + ... + L^m (S_0 = 0), a
/// record's public value is
///
/// ```
///   d = fscxRevolve(a, b, p) = L^p(a) ^ S_p(b),
/// ```
/// and a party's final value is
///
/// ```
///   fa_A = fscxRevolve(d_B, b_A, s - p) ^ a_A = L^(s-p)(d_B) ^ S_(s-p)(b_A) ^ a_A.
/// ```
/// At an agreeing size (isAgreeingSize(s): L^s = 1 and S_s = 0) and
/// 0 <= p <= s,
///
/// ```
///   L^(s-p)·S_p = L^(s-p+1) + ... + L^s = S_s + S_(s-p) = S_(s-p),
/// ```
/// so L^(s-p)(d_B) = a_B ^ S_(s-p)(b_B) and both parties reach
///
/// ```
///   fa = (a_A ^ a_B) ^ S_(s-p)(b_A ^ b_B) = L^(s-p)(d_A ^ d_B),
/// ```
/// a value computed from the two public values alone.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <stop_token>
#include <tessarilkex/export.hpp>
#include <vector>

namespace tessarilkex {

/// @brief fscxRevolve(dA ^ dB, 0, s - p, s): the final value both parties of
/// an exchange with sizes s and p reach, from their public values dA and dB.
///
/// Holds for every draw when s is an agreeing size and 0 <= p <= s. Elsewhere
/// it still returns that expression (s - p taken exactly, no pass when
/// s <= p), which then need not equal either party's fa: for 0 <= p <= s it
/// differs from each party's fa by a vector of a space of agreementRank(s)
/// dimensions (keyCandidates gives it), however often the parties agree.
///
/// Cost: O(s / 64 * log2(s - p)) word operations; keeps no state, reads
/// nothing but its arguments. Throws std::bad_alloc unless five values' worth
/// of memory can be had (six when one of dA and dB is negative), each of s
/// bits or the longer operand's size.
TESSARILKEX_API mpz_class eavesdrop(const mpz_class& dA, const mpz_class& dB, std::int64_t s,
                                    std::int64_t p);

/// @brief An affine space of values over GF(2): offset ^ span(basis).
struct KeyCandidates {
  /// One value of the space (below 2^s); every other differs from it by a
  /// combination of the basis.
  mpz_class offset;
  /// Linearly independent, each below 2^s.
  std::vector<mpz_class> basis;
  /// Where span(basis) is a cyclic code, its generator g (bit i the
  /// coefficient of x^i, g dividing x^s - 1): span(basis) is then the set of
  /// multiples of g modulo x^s - 1, and basis is g, xg, x^2 g, ... (g itself
  /// shifted). Always set for even s and 0 <= p <= s (docs/agreeing-sizes.md,
  /// Theorem C), and for p outside 0..s where the space is a code
  /// (Theorem U); 0 where it is no code or is found by elimination, for
  /// s <= 1 and at the agreeing sizes.
  mpz_class generator{};
};

/// @brief Everything a passive eavesdropper can know of one party's final
/// value: the smallest affine space that holds it, given both public values.
///
/// dOwn is the public value of the party whose fa is sought, dPeer the one
/// it received as PeerD. The result holds that fa in offset ^ span(basis)
/// for every draw that gives dOwn, and the basis is as small as the two
/// public values allow: for 0 <= p <= s, agreementRank(s) vectors when
/// p >= 1 and, for p = 0, two fewer when 3 divides s; so only that many bits
/// of the key are unknown, whether or not the parties agree
/// (docs/agreeing-sizes.md). At an agreeing size with 0 <= p <= s the basis
/// is empty and the offset is eavesdrop(dOwn, dPeer, s, p), at every s
/// (and eavesdrop's std::bad_alloc where its values do not fit).
///
/// Other sizes, exact too: s <= 1 has an empty basis and the offset
/// fscxRevolve(dPeer, 0, s - p, s), every secret being 0; p < 0 (d = a, and
/// s - p final passes) the offset fscxRevolve(dPeer, 0, s - p, s) ^ dOwn and
/// a basis of the image of S_(s-p); p > s (no final pass: fa = dPeer ^ a) the
/// offset dPeer ^ a0 for one a0 that some b completes to dOwn, and a basis of
/// the other such a minus a0. A dOwn that no draw gives yields a space that
/// holds no party's value.
///
/// Sizes: every s where the answer fits in memory; otherwise std::bad_alloc,
/// checked before anything large is made (the basis, the matrix of the
/// elimination), never a signal. For 0 <= p <= s the space's polynomial G
/// (its roots the good t-th roots of unity, t the odd part of s) is decided
/// as agreementRank decides their count, so every s that agreementRank
/// answers is answered, and where it refuses s this throws its
/// std::length_error ("agreementRank: s = S: the odd part T is not decided:
/// ..."), at once, before any value of s bits. For p outside 0..s the space
/// needs the t-th roots z with m(z)^n = 1 for n passes, which only the gcd
/// of degree t gives: an odd part above 2^26 throws std::length_error
/// ("unknownKeyBits: s = S: the odd part T exceeds 67108864, the largest
/// gcd computed, for p outside 0..s").
///
/// Cost: for 0 <= p <= s, G as agreementRank decides n0 (a closed form, the
/// twist's products, a minimal polynomial of degree n0 after a relation, or
/// one gcd of degree t where nothing else decides), a few products of
/// polynomials of degree up to s over GF(2) (the space is a cyclic code, or
/// one for odd s up to a symmetric part; NTL), then the basis itself, r shifts of one
/// value: O(s log^2 s + r * s / 64) word operations, 3 ms at s = 4194300
/// (r = 8) and 10 ms at s = 20000 (r = 19968) (BENCHMARKS.md). p < 0 and
/// p > s, with n = s - p or p passes: the same where the space is a code
/// or one up to a symmetric part (docs/agreeing-sizes.md, Theorem U: with
/// s = 2^k t and n = 2^a n', t and n' odd, unless a = 0 < k or 2 <= 2^a <=
/// 2^(k-1), and for a = 0 < k still when no t-th root z != 1 has
/// m(z)^n' = 1; so every odd s with even n, s = 2^k with odd n, and more).
/// Elsewhere the space is a code plus, on the pieces of those two kinds, a
/// dense elimination over GF(2) (M4RI) of a few vectors: two for each pair
/// of roots there, min(4(2^a - 1), 2^k) for the piece of z = 1 (20 ms at
/// s = 20000 with p = -1). At worst, 2^a = 2^(k-1) and t = 1, all s vectors
/// (s = 16384, p = 24576: 90 ms; O(s^3 / 64 / log s) word operations and
/// twice s^2 / 8 bytes in general). Keeps no state; throws nothing but the
/// above.
TESSARILKEX_API KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer,
                                            std::int64_t s, std::int64_t p);

/// @brief keyCandidates, stoppable: the computation polls `stop` between
/// its steps, between the divisors of t and the methods that decide G, and
/// while it makes the basis or the matrix (every 100 ms or so at any size).
/// Two steps are not polled: one gcd of degree t, the odd part of s or a
/// divisor of it, when nothing else decides G (NTL's; about a second at
/// t = 10^6, half a minute near 2^26), and, for p outside 0..s
/// where part of the space is no code, M4RI's elimination of the few
/// vectors there (at most 0.1 s at s = 16384, growing as s^3 in the worst
/// case).
///
/// When stop is requested the call ends by throwing std::system_error with
/// the code std::errc::operation_canceled (what() starts with
/// "keyCandidates: stopped"), having kept nothing; otherwise as
/// keyCandidates(dOwn, dPeer, s, p).
TESSARILKEX_API KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer,
                                            std::int64_t s, std::int64_t p,
                                            const std::stop_token& stop);

/// @brief The dimension of keyCandidates(dOwn, dPeer, s, p).basis: how many
/// bits of a party's final value a passive eavesdropper lacks.
///
/// For every s and p, whatever the public values: 0 for s <= 1 and at the
/// agreeing sizes with 0 <= p <= s; agreementRank(s) for 1 <= p <= s; that
/// minus 2 when 3 divides s for p = 0; for p < 0 the rank of S_(s-p), and
/// for p > s the rank of S_p plus 2 when 3 divides s (closed forms in
/// docs/agreeing-sizes.md, Theorem U).
///
/// For 0 <= p <= s it answers wherever agreementRank(s) does, and throws its
/// std::length_error elsewhere. For p outside 0..s, an odd part t of s above
/// 2^26 throws std::length_error ("unknownKeyBits: s = S: the odd part T
/// exceeds 67108864, the largest gcd computed, for p outside 0..s").
///
/// Cost: for 0 <= p <= s that of agreementRank(s); otherwise m^n modulo
/// x^t - 1 (one sparse product per set bit of n) and one gcd of degree t,
/// O(M(t) log t) word operations (milliseconds for t below 10^5).
/// Makes no values of s bits; keeps no state; throws nothing but the above
/// and std::bad_alloc.
TESSARILKEX_API std::int64_t unknownKeyBits(std::int64_t s, std::int64_t p);

/// @brief Whether value lies in the space keyCandidates(dOwn, dPeer, s, p)
/// describes, without building its basis.
///
/// Answers as membership in that space would, for every s and p that
/// keyCandidates takes, and refuses where it refuses (agreementRank's
/// std::length_error for 0 <= p <= s), though its basis need not fit. For
/// 0 <= p <= s it is one product or remainder of polynomials of degree s
/// (the cyclic code), with eavesdrop's offset.
/// A value of 2^s or more is never a candidate.
///
/// Cost: for 0 <= p <= s, O(s log s) word operations and a few values of
/// s bits (no basis); outside 0..s as keyCandidates. Keeps no state; throws
/// what keyCandidates throws.
TESSARILKEX_API bool isKeyCandidate(const mpz_class& value, const mpz_class& dOwn,
                                    const mpz_class& dPeer, std::int64_t s, std::int64_t p);

}  // namespace tessarilkex
