// fscxRevolve for the library's own calls, which check the room for all the
// values they make at once, and the count of the values it makes. Internal
// to the library.
#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "fscx_words.hpp"

namespace tessarilkex::revolve {

// The s-bit vectors fscxRevolve works in beside its result.
inline constexpr unsigned kWorkingVectors = 3;

// The values fscxRevolve makes at once, each of s bits (with no pass, the
// one copy of x, of x's size): its working vectors, its result, and the low
// bits of each negative operand.
inline constexpr unsigned kValues = kWorkingVectors + 1 + 2 * words::OperandWords::kValues;

// fscxRevolve(x, y, passes, s) without a room check: the caller has made one
// for at least kValues values of s bits, or of x's size when passes = 0.
mpz_class unchecked(const mpz_class& x, const mpz_class& y, std::uint64_t passes, std::int64_t s);

}  // namespace tessarilkex::revolve
