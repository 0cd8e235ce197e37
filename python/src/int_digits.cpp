// Ints read and written straight through CPython's digits, with no buffer
// between: an int is a sign and a magnitude of 30-bit digits, least
// significant first, as an mpz is a sign and a magnitude of 64-bit limbs, so
// one pass repacks the bits from one to the other.
//
// This reads CPython's internal layout of an int (ob_size the signed digit
// count, ob_digit the digits), which is the same from 3.0 to 3.11 and
// changed in 3.12: it is built only for the versions checked below, and the
// build picks int_bytes.cpp for any other.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "int_conversion.hpp"
#include "room_for_values.hpp"

#if PY_VERSION_HEX < 0x03090000 || PY_VERSION_HEX >= 0x030C0000 || PYLONG_BITS_IN_DIGIT != 30 || \
    defined(Py_LIMITED_API)
#error "int_digits.cpp reads the int layout of CPython 3.9 to 3.11 with 30-bit digits"
#endif

namespace tessarilkex::python::conversion {
namespace {

namespace py = pybind11;

static_assert(GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0, "64-bit limbs without nails");
constexpr unsigned kDigitBits = PyLong_SHIFT;  // 30
constexpr std::uint64_t kDigitMask = PyLong_MASK;

PyLongObject* asLong(PyObject* number) {
  return reinterpret_cast<PyLongObject*>(number);
}

std::size_t digitCount(PyObject* number) {
  const Py_ssize_t size = Py_SIZE(number);
  return static_cast<std::size_t>(size < 0 ? -size : size);
}

// 32 digits hold 960 bits, exactly 15 limbs: the bits are repacked a block
// at a time, every shift a constant, and blocks do not depend on each other.
constexpr std::size_t kBlockDigits = 32;
constexpr std::size_t kBlockLimbs = 15;
static_assert(kBlockDigits * kDigitBits == kBlockLimbs * 64);

inline void packBlock(const digit* in, mp_limb_t* out) {
  mp_limb_t block[kBlockLimbs] = {};
#pragma GCC unroll 32
  for (std::size_t j = 0; j < kBlockDigits; ++j) {
    const std::size_t bit = j * kDigitBits;
    const std::size_t k = bit / 64;
    const unsigned offset = bit % 64;
    block[k] |= mp_limb_t{in[j]} << offset;
    if (offset > 64 - kDigitBits) block[k + 1] |= mp_limb_t{in[j]} >> (64 - offset);
  }
  for (std::size_t k = 0; k < kBlockLimbs; ++k) out[k] = block[k];
}

inline void unpackBlock(const mp_limb_t* in, digit* out) {
#pragma GCC unroll 32
  for (std::size_t j = 0; j < kBlockDigits; ++j) {
    const std::size_t bit = j * kDigitBits;
    const std::size_t k = bit / 64;
    const unsigned offset = bit % 64;
    std::uint64_t value = in[k] >> offset;
    if (offset > 64 - kDigitBits) value |= in[k + 1] << (64 - offset);
    out[j] = static_cast<digit>(value & kDigitMask);
  }
}

// count digits into ceil(30 * count / 64) limbs: whole blocks, then the
// rest (fewer than 32 digits) a digit at a time.
void pack(const digit* in, std::size_t count, mp_limb_t* out) {
  const std::size_t whole = count / kBlockDigits;
  for (std::size_t b = 0; b < whole; ++b) packBlock(in + b * kBlockDigits, out + b * kBlockLimbs);
  in += whole * kBlockDigits;
  out += whole * kBlockLimbs;
  // acc holds `have` bits not yet written, below 64.
  std::uint64_t acc = 0;
  unsigned have = 0;
  for (std::size_t i = 0; i < count % kBlockDigits; ++i) {
    const std::uint64_t d = in[i];
    acc |= d << have;
    have += kDigitBits;
    if (have >= 64) {
      *out++ = acc;
      have -= 64;
      acc = d >> (kDigitBits - have);  // the digit's bits that did not fit; 0 when none
    }
  }
  if (have > 0) *out = acc;
}

// The low 30 * count bits of the limbs (limbCount of them, zero beyond) into
// count digits: whole blocks, then the rest a digit at a time.
void unpack(const mp_limb_t* in, std::size_t limbCount, digit* out, std::size_t count) {
  std::size_t b = 0;
  for (; (b + 1) * kBlockLimbs <= limbCount && (b + 1) * kBlockDigits <= count; ++b) {
    unpackBlock(in + b * kBlockLimbs, out + b * kBlockDigits);
  }
  // acc holds `have` bits of the limbs not yet written.
  std::uint64_t acc = 0;
  unsigned have = 0;
  std::size_t next = b * kBlockLimbs;
  for (std::size_t i = b * kBlockDigits; i < count; ++i) {
    if (have >= kDigitBits) {
      out[i] = static_cast<digit>(acc & kDigitMask);
      acc >>= kDigitBits;
      have -= kDigitBits;
    } else {
      const std::uint64_t limb = next < limbCount ? in[next++] : 0;
      out[i] = static_cast<digit>((acc | (limb << have)) & kDigitMask);
      acc = limb >> (kDigitBits - have);
      have += 64 - kDigitBits;
    }
  }
}

}  // namespace

const char* const kName = "digits";

void assign(mpz_class& out, PyObject* number) {
  const std::size_t count = digitCount(number);
  if (count == 0) {
    out = 0;
    return;
  }
  const digit* digits = asLong(number)->ob_digit;
  const std::size_t limbs = (count * kDigitBits + 63) / 64;
  // GMP ends the process when it finds no memory: check first.
  room::requireRoomForValues(limbs * 64, 1);
  mpz_ptr z = out.get_mpz_t();
  mp_limb_t* limb = mpz_limbs_write(z, static_cast<mp_size_t>(limbs));
  pack(digits, count, limb);
  // The top limb may be zero; mpz_limbs_finish drops it.
  const auto size = static_cast<mp_size_t>(limbs);
  mpz_limbs_finish(z, Py_SIZE(number) < 0 ? -size : size);
}

PyObject* fromMpz(const mpz_class& value) {
  mpz_srcptr z = value.get_mpz_t();
  const std::size_t limbs = mpz_size(z);
  const mp_limb_t* limb = mpz_limbs_read(z);
  const std::size_t bits = 64 * limbs - static_cast<std::size_t>(__builtin_clzll(limb[limbs - 1]));
  const std::size_t count = (bits + kDigitBits - 1) / kDigitBits;
  PyLongObject* result = _PyLong_New(static_cast<Py_ssize_t>(count));
  if (result == nullptr) return nullptr;
  unpack(limb, limbs, result->ob_digit, count);
  // count comes from the exact bit length: the top digit is nonzero.
  if (mpz_sgn(z) < 0) Py_SET_SIZE(result, -static_cast<Py_ssize_t>(count));
  return reinterpret_cast<PyObject*>(result);
}

std::uint64_t low64(PyObject* number) {
  const std::size_t count = digitCount(number);
  const digit* digits = asLong(number)->ob_digit;
  std::uint64_t magnitude = 0;
  for (std::size_t i = 0; i < count && i * kDigitBits < 64; ++i) {
    magnitude |= std::uint64_t{digits[i]} << (i * kDigitBits);
  }
  return Py_SIZE(number) < 0 ? 0 - magnitude : magnitude;
}

}  // namespace tessarilkex::python::conversion
