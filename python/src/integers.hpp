// Python ints and GMP integers, and the low 64 bits of an int.
//
// Every reader takes what Python's operator.index takes (int, bool, NumPy
// integers) and raises TypeError naming the argument for anything else
// (float, str, None). Every call needs the GIL, and raises MemoryError, never
// ends the process, when the memory for the new value cannot be had.
//
// How an int's digits are read and written is chosen when the module is
// built: straight from CPython's own digits (int_digits.cpp, for the
// interpreter versions whose int layout it was written for) or through the
// public byte-array calls (int_bytes.cpp, any CPython). Both give the same
// values; intConversion() names the one built in.
#pragma once

#include <gmpxx.h>
#include <pybind11/pybind11.h>

#include <cstdint>

namespace tessarilkex::python {

// "digits" or "bytes": the conversion this module was built with.
const char* intConversion();

// out = `number`, reusing out's storage: as toMpz, for an argument already
// read with asIndex (arguments.hpp). Runs no Python code but int's own
// methods.
void assignMpz(mpz_class& out, const pybind11::int_& number);

// out = x ^ y in one pass over both, and true, where the conversion can
// (digits, both non-negative); false, changing nothing, otherwise.
bool assignXorMpz(mpz_class& out, const pybind11::int_& x, const pybind11::int_& y);

// out = 0 without an allocation (GMP's own set allocates a limb for a value
// that never held one).
inline void setZero(mpz_class& out) {
  if (mpz_sgn(out.get_mpz_t()) != 0) mpz_set_ui(out.get_mpz_t(), 0);
}

// The value of `value` as an mpz, sign kept (the FSCX calls read a negative
// value by its two's-complement bits, as Python's own bit operators do).
// Cost: one pass over the int's digits and one allocation (digits); one more
// pass and a temporary buffer of the int's size (bytes).
mpz_class toMpz(pybind11::handle value, const char* name);

// A Python int equal to `value`. Values of up to 64 bits come from CPython's
// own small-int calls (shared small ints included).
// Cost: as toMpz, the other way.
pybind11::int_ toInt(const mpz_class& value);

// The low 64 bits of `number`'s two's complement: all an s-bit call with
// s <= 64 reads, with no mpz made. Runs no Python code.
// Cost: O(1) (digits); one pass over the int's digits (bytes).
std::uint64_t low64(const pybind11::int_& number);

// A Python int equal to `value`.
pybind11::int_ toInt(std::uint64_t value);

}  // namespace tessarilkex::python
