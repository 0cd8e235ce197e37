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

// Writes the part of a nonzero v's text that limbs first .. last - 1 of its
// magnitude make (limb 0 the least significant; first < last <= mpz_size(v))
// and returns the end: 16 digits a limb, except that the part ending at the
// top limb begins with the sign and drops leading zeros. The parts of
// consecutive ranges, highest first, make up the text, so a long one can be
// written in pieces through a small buffer. At most 16 * (last - first) + 1
// characters. Cost: O(last - first); never allocates.
char* formatLimbs(const mpz_class& v, std::size_t first, std::size_t last, char* out);

}  // namespace tessarilkex::hex
