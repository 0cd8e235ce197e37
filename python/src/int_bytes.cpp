// Ints read and written through CPython's byte-array calls, which every
// CPython 3 has: one pass from the int's digits to a buffer of whole
// little-endian limbs, and one mpz_import of it (GMP copies whole limbs
// straight in and out, and is several times slower byte by byte); the same
// the other way.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>

#include "int_conversion.hpp"
#include "room_for_values.hpp"

namespace tessarilkex::python::conversion {
namespace {

namespace py = pybind11;

constexpr int kLittleEndian = 1;
using Limb = mp_limb_t;
constexpr std::size_t kLimbBytes = sizeof(Limb);
constexpr int kLeastFirst = -1;
constexpr int kLittleEndianLimbs = -1;

// The n low bytes of v's two's complement (is_signed) or of v itself.
void intBytes(PyObject* v, unsigned char* bytes, std::size_t n, bool is_signed) {
  auto* number = reinterpret_cast<PyLongObject*>(v);
#if PY_VERSION_HEX >= 0x030D0000
  const int failed = _PyLong_AsByteArray(number, bytes, n, kLittleEndian, is_signed, 1);
#else
  const int failed = _PyLong_AsByteArray(number, bytes, n, kLittleEndian, is_signed);
#endif
  if (failed != 0) throw py::error_already_set();
}

}  // namespace

const char* const kName = "bytes";

void assign(mpz_class& out, PyObject* number) {
  const std::size_t bits = _PyLong_NumBits(number);
  if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
  // A negative int is written in two's complement, which needs room for the
  // sign bit: its w bits read unsigned are number + 2^w.
  const bool negative = _PyLong_Sign(number) < 0;
  const std::size_t width = negative ? bits + 1 : bits;
  const std::size_t limbs = (width + 8 * kLimbBytes - 1) / (8 * kLimbBytes);
  const auto buffer = std::make_unique_for_overwrite<Limb[]>(limbs);
  intBytes(number, reinterpret_cast<unsigned char*>(buffer.get()), limbs * kLimbBytes, negative);
  // GMP ends the process when it finds no memory: the value, and for a
  // negative int the 2^w it is wrapped by, must fit first.
  room::requireRoomForValues(8 * kLimbBytes * limbs, negative ? 3 : 1);
  mpz_import(out.get_mpz_t(), limbs, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0, buffer.get());
  if (negative) {
    mpz_class wrap;
    mpz_setbit(wrap.get_mpz_t(), 8 * kLimbBytes * limbs);
    out -= wrap;
  }
}

PyObject* fromMpz(const mpz_class& value) {
  // mpz_export writes the magnitude; the sign is put back afterwards.
  const auto buffer = std::make_unique_for_overwrite<Limb[]>(mpz_size(value.get_mpz_t()));
  std::size_t limbs = 0;
  mpz_export(buffer.get(), &limbs, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0,
             value.get_mpz_t());
  PyObject* magnitude = _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(buffer.get()),
                                              limbs * kLimbBytes, kLittleEndian, /*is_signed=*/0);
  if (magnitude == nullptr || mpz_sgn(value.get_mpz_t()) > 0) return magnitude;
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
