// Which sizes s make the two parties of an exchange agree.
//
// Two records made with the same s and p (0 <= p <= s) reach the same fa for
// every draw of a, b only at some sizes: s = 4, 8, 16, 28, 32, 56, 64, ...
// At other sizes (24 or 100, say) the exchange runs to the end and the two
// final values differ for nearly every draw.
#pragma once

#include <cstdint>

namespace tessarilkex {

// isAgreeingSize(s)
// -----------------
// True when, for s and any public size p with 0 <= p <= s, the two parties'
// final values agree for every draw: with L(v) = fscx(v, 0, s), exactly when
// L^s is the identity and L^1 ^ L^2 ^ ... ^ L^s is zero.
//
// s <= 1 answers true: a and b are drawn below 2^s - 1 <= 1, so every a, b, d
// and fa is 0 and the parties agree trivially, with nothing secret. Such sizes
// are useless for an exchange, and listings of agreeing sizes start at 2.
//
// Cost: O(s / 64 * log2(s)) word operations and a few s-bit values of memory;
// odd s is answered at once. Keeps no state; throws nothing but
// std::bad_alloc, which even s beyond 2^36 always get, and smaller even s
// when ten s-bit values' worth of memory cannot be had.
bool isAgreeingSize(std::int64_t s);

}  // namespace tessarilkex
