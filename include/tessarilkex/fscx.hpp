/// @file
/// @brief FSCX, the bit-mixing primitive of the tessarilkex key agreement.
///
/// For experts: most users want the record in `<tessarilkex/tessarilkex.hpp>`.
///
/// Values are big integers, meant to be non-negative; s is the number of bit
/// positions mixed. An operand's bits at s and above are ignored (except bit 1
/// at s = 1), and a negative operand is read by its two's-complement bits. The
/// calls are thread-safe: they keep no state and change no argument but the
/// `out` they are given.
/// Their only failure is std::bad_alloc, thrown for s past what a GMP value can
/// hold (a little under 2^37 bits) and when the memory for their s-bit values
/// cannot be had, checked at every size before GMP is asked
/// (<tessarilkex/room_for_values.hpp>); no size ends the process.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <tessarilkex/export.hpp>

namespace tessarilkex {

/// @brief One FSCX pass: the s-bit mix of up ^ down.
///
/// For s >= 2: the s-bit reversal of v ^ rotl1(v) ^ rotr1(v), with v the low s
/// bits of up ^ down (rotations within s bits). For s = 1: bit 1 of up ^ down.
/// For s <= 0: 0. The result is below 2^s.
///
/// Cost: O(s / 64) word operations in one pass over the words, and no memory
/// beyond the result. Throws std::bad_alloc unless an s-bit value's worth of
/// memory can be had, and one more for each negative operand (its copy).
TESSARILKEX_API mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s);

/// @brief fscx(up, down, s) made in out's own storage, for callers who iterate.
///
/// Once out has held an s-bit value, the call allocates nothing and checks
/// nothing (unless an operand is negative or is out). out may be up or down
/// itself (`fscx(r, r, y, s)`); then the result is made in a new value that
/// takes out's place.
///
/// Cost: as fscx. Throws std::bad_alloc, leaving out as it was, where fscx
/// would.
TESSARILKEX_API void fscx(mpz_class& out, const mpz_class& up, const mpz_class& down,
                          std::int64_t s);

/// @brief x after `passes` iterations of r -> fscx(r, y, s).
///
/// x itself, untouched, when passes = 0 (whatever s); 0 when s <= 0 and
/// passes >= 1.
///
/// Cost: O(s / 64 * log2(passes)) word operations for any 64-bit count (never
/// one step per pass); 3s / 8 bytes of working memory beside the result
/// (none for one pass). Throws std::bad_alloc unless four s-bit values' worth
/// of memory can be had, one more for each negative operand (with
/// passes = 0: one of x's size, the copy).
TESSARILKEX_API mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                                      std::int64_t s);

}  // namespace tessarilkex
