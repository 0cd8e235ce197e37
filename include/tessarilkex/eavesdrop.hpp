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
/// Beyond s = 16384, other than at agreeing sizes with 0 <= p <= s, throws
/// std::length_error ("keyCandidates: s exceeds 16384").
///
/// Cost: for 1 <= p <= s, s calls of fscxRevolve at most and a bit-packed
/// elimination of up to s vectors of s bits, O(s^2 * r / 64) word
/// operations (about a tenth of a second at s = 4096, BENCHMARKS.md); p = 0
/// and p < 0 the same; p > s an elimination of 2s vectors with their
/// a-parts, about four times that. O(s^2 / 64) words of memory. Keeps no
/// state; throws nothing but the above and std::bad_alloc.
TESSARILKEX_API KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer,
                                            std::int64_t s, std::int64_t p);

}  // namespace tessarilkex
