/// @file
/// @brief Which sizes s make the two parties of an exchange agree.
///
/// Two records made with the same s and p (0 <= p <= s) reach the same fa for
/// every draw of a, b only at some sizes: s = 4, 8, 16, 28, 32, 56, 64, ...
/// At other sizes (24 or 100, say) the exchange runs to the end and the two
/// final values differ for nearly every draw.
#pragma once

#include <cstdint>
#include <tessarilkex/export.hpp>

namespace tessarilkex {

/// @brief True when, for s and any public size p with 0 <= p <= s, the two
/// parties' final values agree for every draw.
///
/// With L(v) = fscx(v, 0, s), that holds exactly when L^s is the identity
/// (revolvesToIdentity()) and L^1 ^ L^2 ^ ... ^ L^s is zero.
///
/// s <= 1 answers true: a and b are drawn below 2^s - 1 <= 1, so every a, b, d
/// and fa is 0 and the parties agree trivially, with nothing secret. Such sizes
/// are useless for an exchange, and listings of agreeing sizes start at 2.
///
/// Cost: that of revolvesToIdentity(s), and only when it holds
/// O(s / 64 * log2(s)) word operations and a few s-bit values of memory. Keeps
/// no state; throws nothing but std::bad_alloc, which an even s whose odd part
/// passes gets beyond 2^36, and below that when ten s-bit values' worth of
/// memory cannot be had (and as revolvesToIdentity() throws).
TESSARILKEX_API bool isAgreeingSize(std::int64_t s);

/// @brief Whether L^s is the identity, the first half of the agreement
/// criterion of isAgreeingSize().
///
/// For even s = 2^k * t (t odd) it holds exactly when m^t = 1 in
/// GF(2)[x]/(x^t - 1), m = 1 + x + x^-1, so it has one answer for all k >= 1:
/// a listing of sizes decides it once per odd part t (at s = 2t) and reuses
/// it. Odd s >= 3: false. s <= 1: true, as for isAgreeingSize().
///
/// Cost: nothing for odd s or when 3 divides t. Otherwise m^t = 1 is tried
/// modulo x^q - 1 for each prime factor q < t of t, smallest first (about
/// (2/3) * log2(t) products of O(q / 64) word operations each, one word for
/// q < 64), which rejects nearly every composite t; only the t that pass them
/// all, primes among them, take the same in the t-bit ring, with three t-bit
/// vectors of memory. Trial division finds the factors in O(sqrt(t)). Keeps no
/// state; throws nothing but std::bad_alloc, for a t beyond 2^36 that the
/// shortcuts do not settle or when the vectors cannot be had.
TESSARILKEX_API bool revolvesToIdentity(std::int64_t s);

}  // namespace tessarilkex
