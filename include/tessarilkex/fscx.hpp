// FSCX, the bit-mixing primitive of the tessarilkex key agreement.
//
// For experts: most users want the record in <tessarilkex/tessarilkex.hpp>.
//
// All values are non-negative big integers; s is the number of bit positions
// mixed. Nothing here allocates beyond the result, keeps state, or throws
// (other than std::bad_alloc when memory runs out).
#pragma once

#include <gmpxx.h>

#include <cstdint>

namespace tessarilkex {

// fscx(up, down, s)
// -----------------
// For s >= 2: the s-bit reversal of v ^ rotl1(v) ^ rotr1(v), with v the low s
// bits of up ^ down (rotations within s bits). For s = 1: bit 1 of up ^ down.
// For s <= 0: 0. The result is below 2^s.
// Cost: O(s / 64) word operations.
mpz_class fscx(const mpz_class& up, const mpz_class& down, std::int64_t s);

// fscxRevolve(x, y, passes, s)
// ----------------------------
// x after `passes` iterations of r -> fscx(r, y, s); x itself when passes = 0.
// Cost: O(s / 64 * log2(passes)) word operations; any 64-bit count is cheap.
mpz_class fscxRevolve(const mpz_class& x, const mpz_class& y, std::uint64_t passes,
                      std::int64_t s);

}  // namespace tessarilkex
