// Reading the binding's arguments, with errors that name the argument.
//
// Each reader takes what Python's operator.index takes (int, bool, NumPy
// integers) and raises TypeError for anything else, OverflowError for an int
// outside the range it reads, ValueError for a value the range allows but the
// call does not. Each needs the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace tessarilkex::python {

// `value` as a Python int (operator.index(value)).
pybind11::int_ asIndex(pybind11::handle value, const char* name);

// A signed 64-bit size or clock reading: OverflowError outside -2**63 .. 2**63 - 1.
std::int64_t toInt64(pybind11::handle value, const char* name);

// A pass count: as toInt64, and ValueError when negative.
std::uint64_t toCount(pybind11::handle value, const char* name);

}  // namespace tessarilkex::python
