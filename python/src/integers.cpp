// CPython's byte-array calls read or write an int's digits in one pass, the
// cheapest way in and out of its ints (decimal text would be quadratic).
#include "integers.hpp"

#include <Python.h>

#include <cstddef>
#include <memory>

#include "arguments.hpp"
#include "room_for_values.hpp"

namespace tessarilkex::python {
namespace {

namespace py = pybind11;

constexpr int kLittleEndian = 1;

// The bytes go through buffers of whole little-endian limbs: GMP copies
// those straight in and out, and is several times slower byte by byte.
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

mpz_class toMpz(py::handle value, const char* name) {
  const py::int_ number = asIndex(value, name);
  const int sign = _PyLong_Sign(number.ptr());
  mpz_class result;
  if (sign == 0) return result;
  const std::size_t bits = _PyLong_NumBits(number.ptr());
  if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
  // A negative int is written in two's complement, which needs room for the
  // sign bit: its w bits read unsigned are number + 2^w.
  const bool negative = sign < 0;
  const std::size_t width = negative ? bits + 1 : bits;
  const std::size_t limbs = (width + 8 * kLimbBytes - 1) / (8 * kLimbBytes);
  const auto buffer = std::make_unique_for_overwrite<Limb[]>(limbs);
  intBytes(number.ptr(), reinterpret_cast<unsigned char*>(buffer.get()), limbs * kLimbBytes,
           negative);
  // GMP ends the process when it finds no memory: the value, and for a
  // negative int the 2^w it is wrapped by, must fit first.
  room::requireRoomForValues(8 * kLimbBytes * limbs, negative ? 3 : 1);
  mpz_import(result.get_mpz_t(), limbs, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0,
             buffer.get());
  if (negative) {
    mpz_class wrap;
    mpz_setbit(wrap.get_mpz_t(), 8 * kLimbBytes * limbs);
    result -= wrap;
  }
  return result;
}

py::int_ toInt(const mpz_class& value) {
  const int sign = mpz_sgn(value.get_mpz_t());
  if (sign == 0) return py::int_(0);
  // mpz_export writes the magnitude; the sign is put back afterwards.
  const auto buffer = std::make_unique_for_overwrite<Limb[]>(mpz_size(value.get_mpz_t()));
  std::size_t limbs = 0;
  mpz_export(buffer.get(), &limbs, kLeastFirst, kLimbBytes, kLittleEndianLimbs, 0,
             value.get_mpz_t());
  auto magnitude = py::reinterpret_steal<py::int_>(
      _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(buffer.get()),
                            limbs * kLimbBytes, kLittleEndian, /*is_signed=*/0));
  if (!magnitude) throw py::error_already_set();
  if (sign > 0) return magnitude;
  auto negated = py::reinterpret_steal<py::int_>(PyNumber_Negative(magnitude.ptr()));
  if (!negated) throw py::error_already_set();
  return negated;
}

}  // namespace tessarilkex::python
