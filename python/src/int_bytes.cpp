// Ints read and written through CPython's public calls alone, which every
// CPython 3 has: int.bit_length, int.to_bytes and int.from_bytes, called
// through the C API. An int goes to a bytes object of whole little-endian
// limbs and from there into the mpz with one mpz_import (GMP copies whole
// limbs straight in and out, and is several times slower byte by byte); an
// mpz is exported straight into a new bytes object, which int.from_bytes
// reads. Two passes and a buffer each way, where int_digits.cpp makes one.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>

#include "int_conversion.hpp"
#include "integers.hpp"
#include "room_for_values.hpp"

namespace tessarilkex::python::conversion {
namespace {

namespace py = pybind11;

using Limb = mp_limb_t;
constexpr std::size_t kLimbBytes = sizeof(Limb);
constexpr int kLeastFirst = -1;
constexpr int kLittleEndianLimbs = -1;

// number.bit_length(): the bits of its magnitude.
std::size_t bitLength(py::handle number) {
  const py::object bits = number.attr("bit_length")();
  const std::size_t length = PyLong_AsSize_t(bits.ptr());
  if (length == static_cast<std::size_t>(-1) && PyErr_Occurred()) throw py::error_already_set();
  return length;
}

bool isNegative(py::handle number) {
  const py::int_ zero(0);
  const int below = PyObject_RichCompareBool(number.ptr(), zero.ptr(), Py_LT);
  if (below < 0) throw py::error_already_set();
  return below == 1;
}

}  // namespace

const char* const kName = "bytes";

void assign(mpz_class& out, PyObject* number) {
  const std::size_t bits = bitLength(number);
  if (bits == 0) {
    setZero(out);
    return;
  }
  // A negative int is written in two's complement, which needs room for the
  // sign bit: its w bits read unsigned are number + 2^w.
  const bool negative = isNegative(number);
  const std::size_t width = negative ? bits + 1 : bits;
  const std::size_t limbs = (width + 8 * kLimbBytes - 1) / (8 * kLimbBytes);
  const py::object bytes = py::handle(number).attr("to_bytes")(limbs * kLimbBytes, "little",
                                                               py::arg("signed") = negative);
  // GMP ends the process when it finds no memory: the value, and for a
  // negative int the 2^w it is wrapped by, must fit beside the bytes.
  room::requireRoomForValues(8 * kLimbBytes * limbs, negative ? 3 : 1);
  mpz_import(out.get_mpz_t(), limbs, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0,
             PyBytes_AS_STRING(bytes.ptr()));
  if (negative) {
    mpz_class wrap;
    mpz_setbit(wrap.get_mpz_t(), 8 * kLimbBytes * limbs);
    out -= wrap;
  }
}

bool assignXor(mpz_class&, PyObject*, PyObject*) {
  return false;
}

PyObject* fromMpz(const mpz_class& value) {
  // The magnitude goes out through a bytes object; the sign is put back
  // afterwards.
  mpz_srcptr z = value.get_mpz_t();
  PyObject* bytes =
      PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(mpz_size(z) * kLimbBytes));
  if (bytes == nullptr) return nullptr;
  mpz_export(PyBytes_AS_STRING(bytes), nullptr, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0, z);
  PyObject* magnitude = PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyLong_Type), "from_bytes",
                                            "Os", bytes, "little");
  Py_DECREF(bytes);
  if (magnitude == nullptr || mpz_sgn(z) > 0) return magnitude;
  PyObject* negated = PyNumber_Negative(magnitude);
  Py_DECREF(magnitude);
  return negated;
}

std::uint64_t low64(PyObject* number) {
  const unsigned long long bits = PyLong_AsUnsignedLongLongMask(number);
  if (bits == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  return bits;
}

}  // namespace tessarilkex::python::conversion
