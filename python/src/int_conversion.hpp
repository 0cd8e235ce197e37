// The two halves of the int conversion that depend on how CPython's ints are
// read: int_digits.cpp or int_bytes.cpp, one of which is built in.
// Internal to integers.cpp.
#pragma once

#include <Python.h>
#include <gmpxx.h>

#include <cstdint>

namespace tessarilkex::python::conversion {

// The name integers.hpp's intConversion() gives.
extern const char* const kName;

// out = `number` (an int), reusing out's storage. Runs no Python code
// (digits); calls int's own methods (bytes). Throws std::bad_alloc when the room check fails,
// pybind11::error_already_set when CPython raised.
void assign(mpz_class& out, PyObject* number);

// out = x ^ y for non-negative ints x and y, in one pass over both, reusing
// out's storage, and true; false, changing nothing, where this conversion
// does not do that (a negative operand, or no such pass). Throws as assign.
bool assignXor(mpz_class& out, PyObject* x, PyObject* y);

// A new reference to an int equal to `value`, of more than 64 bits; nullptr
// with a Python exception set when CPython found no memory.
PyObject* fromMpz(const mpz_class& value);

// The low 64 bits of `number`'s (an exact int's) two's complement.
std::uint64_t low64(PyObject* number);

}  // namespace tessarilkex::python::conversion
