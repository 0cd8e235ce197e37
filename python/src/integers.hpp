// Python ints and GMP integers, converted through their bytes.
#pragma once

#include <gmpxx.h>
#include <pybind11/pybind11.h>

namespace tessarilkex::python {

// The value of `value` as an mpz: an int, or any object with __index__ (a
// bool or a NumPy integer, say). A negative int keeps its sign; the FSCX
// calls read it by its two's-complement bits, as Python's own bit operators
// do. Raises TypeError naming `name` for anything else (float, str, None).
// Cost: linear in the int's size (one pass to bytes, one mpz_import); needs
// the GIL.
mpz_class toMpz(pybind11::handle value, const char* name);

// A Python int equal to `value`.
// Cost: linear in the value's size (one mpz_export, one pass from bytes);
// needs the GIL.
pybind11::int_ toInt(const mpz_class& value);

}  // namespace tessarilkex::python
