/// @file
/// @brief What a passive eavesdropper learns from one exchange: everything.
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
/// nothing but its arguments. Throws std::bad_alloc unless seven values' worth
/// of memory can be had, each of s bits or the longer operand's size.
TESSARILKEX_API mpz_class eavesdrop(const mpz_class& dA, const mpz_class& dB, std::int64_t s,
                                    std::int64_t p);

}  // namespace tessarilkex
