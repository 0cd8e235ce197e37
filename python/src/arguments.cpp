/*
 * Reads an argument in stages: first to a Python int, then to 64 bits, and for counts a sign check
 * last, so an int below -2**63 given as a count raises OverflowError, not ValueError.
 */
#include "arguments.hpp"

#include <Python.h>

#include <string>

namespace tessarilkex::python {

namespace py = pybind11;

py::int_ asIndex(py::handle value, const char* name) {
  if (PyLong_Check(value.ptr())) return py::reinterpret_borrow<py::int_>(value);
  if (!PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an int, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  // PyNumber_Index returns a new reference, so it is stolen here, whereas the caller's own int
  // above is borrowed and gains one.
  auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  return number;
}

std::int64_t toInt64(py::handle value, const char* name) {
  const py::int_ number = asIndex(value, name);
  int overflow = 0;
  const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0) {
    // The value is left out: an int this large may be too long to print.
    const std::string message =
        std::string(name) + " must fit in a signed 64-bit integer (-2**63 .. 2**63 - 1)";
    PyErr_SetString(PyExc_OverflowError, message.c_str());
    throw py::error_already_set();
  }
  // -1 is also a valid result, so only a pending exception tells a failed conversion from a real
  // -1.
  if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
  return result;
}

std::uint64_t toCount(py::handle value, const char* name) {
  const std::int64_t count = toInt64(value, name);
  if (count < 0) {
    throw py::value_error(std::string(name) + " must be non-negative, not " +
                          std::to_string(count));
  }
  return static_cast<std::uint64_t>(count);
}

}  // namespace tessarilkex::python
