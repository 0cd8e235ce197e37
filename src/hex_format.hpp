// Big integers in lower-case hexadecimal, formatted straight from their limbs
// into a caller's buffer. Internal to the library.
//
// The text is what mpz_get_str(..., 16, v) gives: a minus sign for a negative
// value, no prefix, no leading zeros, "0" for zero; no NUL is written.
#pragma once

#include <gmpxx.h>

#include <cstddef>

namespace tessarilkex::hex {

// The length of v's text, sign included. Cost: O(1).
std::size_t length(const mpz_class& v);

// Writes v's text, length(v) characters, at out and returns the end.
// Cost: O(limbs), a few operations per limb; never allocates.
char* format(const mpz_class& v, char* out);

}  // namespace tessarilkex::hex
