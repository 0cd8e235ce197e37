/// @file
/// @brief Which sizes s make the two parties of an exchange agree.
///
/// Two records made with the same s and p (0 <= p <= s) reach the same fa
/// for every draw of a, b exactly at the agreeing sizes: for s >= 2, the
/// s = 2^k * (2^j - 1) with k >= 2 and j odd (4, 8, 16, 28, 32, 56, 64, 112,
/// ...). That is a theorem, proven in docs/agreeing-sizes.md, and the calls
/// here answer from it at once.
#pragma once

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

}  // namespace tessarilkex
