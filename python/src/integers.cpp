// What both conversions share: reading arguments as ints, and the values of
// up to 64 bits, which CPython's own calls handle best.
#include "integers.hpp"

#include <Python.h>

#include "arguments.hpp"
#include "int_conversion.hpp"

namespace tessarilkex::python {

namespace py = pybind11;

const char* intConversion() {
  return conversion::kName;
}

void assignMpz(mpz_class& out, const py::int_& number) {
  conversion::assign(out, number.ptr());
}

bool assignXorMpz(mpz_class& out, const py::int_& x, const py::int_& y) {
  return conversion::assignXor(out, x.ptr(), y.ptr());
}

mpz_class toMpz(py::handle value, const char* name) {
  mpz_class result;
  assignMpz(result, asIndex(value, name));
  return result;
}

py::int_ toInt(std::uint64_t value) {
  return py::reinterpret_steal<py::int_>(PyLong_FromUnsignedLongLong(value));
}

py::int_ toInt(const mpz_class& value) {
  mpz_srcptr z = value.get_mpz_t();
  PyObject* result = nullptr;
  if (mpz_size(z) <= 1) {
    const std::uint64_t magnitude = mpz_getlimbn(z, 0);
    if (mpz_sgn(z) >= 0) {
      result = PyLong_FromUnsignedLongLong(magnitude);
    } else if (magnitude <= std::uint64_t{1} << 63) {
      // -magnitude in two's complement is the 64-bit value itself.
      result = PyLong_FromLongLong(static_cast<long long>(0 - magnitude));
    }
  }
  if (result == nullptr && !PyErr_Occurred()) result = conversion::fromMpz(value);
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(result);
}

std::uint64_t low64(const py::int_& number) {
  return conversion::low64(number.ptr());
}

}  // namespace tessarilkex::python
