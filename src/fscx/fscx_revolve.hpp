// fscxRevolve for the library's own calls, which check the room for all the
// values they make at once, and the count of the values it makes. Internal
// to the library.
#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "fscx/fscx_words.hpp"

namespace tessarilkex::revolve {

// The s-bit vectors fscxRevolve works in beside its result.
inline constexpr unsigned kWorkingVectors = 3;

// The values fscxRevolve makes at once, each of s bits (with no pass, the
// one copy of x, of x's size), when `negative` of its operands are negative
// (0, 1 or 2): its working vectors, its result, and the low bits of each
// negative operand.
constexpr unsigned valuesWith(unsigned negative) {
  return kWorkingVectors + 1 + negative * words::OperandWords::kValues;
}

// valuesWith for the operands x and y.
inline unsigned valuesFor(const mpz_class& x, const mpz_class& y) {
  return valuesWith((sgn(x) < 0 ? 1 : 0) + (sgn(y) < 0 ? 1 : 0));
}

// fscxRevolve(x, y, passes, s) without a room check: the caller has made one
// for at least valuesFor(x, y) values of s bits, or of x's size when passes = 0.
mpz_class unchecked(const mpz_class& x, const mpz_class& y, std::uint64_t passes, std::int64_t s);

}  // namespace tessarilkex::revolve
