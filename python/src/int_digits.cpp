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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "int_conversion.hpp"
#include "integers.hpp"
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

// A block goes through sixteen 60-bit chunks, two digits each: chunk j is
// bits 60j .. 60j + 59, and limb k (k < 15) is chunk k shifted down by 4k
// with chunk k + 1 above it. Every lane of each step does the same with its
// own constant shift, which the compiler turns into vector shifts.
constexpr std::size_t kChunks = kBlockDigits / 2;
constexpr std::uint64_t kChunkMask = (std::uint64_t{1} << (2 * kDigitBits)) - 1;

// Of in ^ also, where also is not null.
inline void packBlock(const digit* in, const digit* also, mp_limb_t* out) {
  std::uint64_t chunk[kChunks + 1];
#pragma GCC unroll 16
  for (std::size_t j = 0; j < kChunks; ++j) {
    const digit low = also ? in[2 * j] ^ also[2 * j] : in[2 * j];
    const digit high = also ? in[2 * j + 1] ^ also[2 * j + 1] : in[2 * j + 1];
    chunk[j] = std::uint64_t{low} | (std::uint64_t{high} << kDigitBits);
  }
  chunk[kChunks] = 0;
#pragma GCC unroll 15
  for (std::size_t k = 0; k < kBlockLimbs; ++k) {
    out[k] = (chunk[k] >> (4 * k)) | (chunk[k + 1] << (60 - 4 * k));
  }
}

// The other way: chunk j (j >= 1) is limb j - 1 shifted down by 64 - 4j
// with limb j shifted up by 4j, cut to 60 bits.
inline void unpackBlock(const mp_limb_t* in, digit* out) {
  std::uint64_t chunk[kChunks];
  chunk[0] = in[0] & kChunkMask;
#pragma GCC unroll 15
  for (std::size_t j = 1; j < kChunks; ++j) {
    chunk[j] = ((in[j - 1] >> (64 - 4 * j)) | (in[j] << (4 * j))) & kChunkMask;
  }
#pragma GCC unroll 16
  for (std::size_t j = 0; j < kChunks; ++j) {
    out[2 * j] = static_cast<digit>(chunk[j] & kDigitMask);
    out[2 * j + 1] = static_cast<digit>(chunk[j] >> kDigitBits);
  }
}

// count digits into ceil(30 * count / 64) limbs: whole blocks, then the
// rest (fewer than 32 digits) a digit at a time.
#if defined(__x86_64__)
#define TESSARILKEX_DIGITS_AVX2 1

// The same steps four lanes at a time. Variable shifts by 64 or more give 0,
// which the edges of a block rely on.
__attribute__((target("avx2"))) void packBlocksAvx2(const digit* in, const digit* also,
                                                    std::size_t blocks, mp_limb_t* out) {
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  for (std::size_t b = 0; b < blocks; ++b, in += kBlockDigits, out += kBlockLimbs) {
    __m256i chunk[5];
    for (int i = 0; i < 4; ++i) {
      __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in) + i);
      if (also) {
        pairs = _mm256_xor_si256(
            pairs,
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(also + b * kBlockDigits) + i));
      }
      chunk[i] = _mm256_or_si256(_mm256_and_si256(pairs, low32),
                                 _mm256_slli_epi64(_mm256_srli_epi64(pairs, 32), kDigitBits));
    }
    chunk[4] = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
      // chunks 4i + 1 .. 4i + 4: this vector's upper three, the next's first
      const __m256i next =
          _mm256_blend_epi32(_mm256_permute4x64_epi64(chunk[i], _MM_SHUFFLE(0, 3, 2, 1)),
                             _mm256_permute4x64_epi64(chunk[i + 1], _MM_SHUFFLE(0, 0, 0, 0)), 0xC0);
      const long long k = 4 * i;
      const __m256i down = _mm256_set_epi64x(4 * (k + 3), 4 * (k + 2), 4 * (k + 1), 4 * k);
      const __m256i up =
          _mm256_set_epi64x(60 - 4 * (k + 3), 60 - 4 * (k + 2), 60 - 4 * (k + 1), 60 - 4 * k);
      const __m256i limbs =
          _mm256_or_si256(_mm256_srlv_epi64(chunk[i], down), _mm256_sllv_epi64(next, up));
      auto* to = reinterpret_cast<long long*>(out + k);
      if (i < 3) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), limbs);
      } else {  // limbs 12 .. 14: the block has no limb 15
        _mm256_maskstore_epi64(to, _mm256_set_epi64x(0, -1, -1, -1), limbs);
      }
    }
  }
}

__attribute__((target("avx2"))) void unpackBlocksAvx2(const mp_limb_t* in, std::size_t blocks,
                                                      digit* out) {
  const __m256i mask60 = _mm256_set1_epi64x(static_cast<long long>(kChunkMask));
  const __m256i mask30 = _mm256_set1_epi64x(static_cast<long long>(kDigitMask));
  for (std::size_t b = 0; b < blocks; ++b, in += kBlockLimbs, out += kBlockDigits) {
    __m256i before = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
      const auto* from = reinterpret_cast<const long long*>(in + 4 * i);
      // limbs 4i .. 4i + 3, of which the block has no 15
      const __m256i limbs = i < 3 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))
                                  : _mm256_maskload_epi64(from, _mm256_set_epi64x(0, -1, -1, -1));
      // limbs 4i - 1 .. 4i + 2: the last vector's top one, then these
      const __m256i previous =
          _mm256_blend_epi32(_mm256_permute4x64_epi64(limbs, _MM_SHUFFLE(2, 1, 0, 0)),
                             _mm256_permute4x64_epi64(before, _MM_SHUFFLE(3, 3, 3, 3)), 0x03);
      const long long j = 4 * i;
      const __m256i up = _mm256_set_epi64x(4 * (j + 3), 4 * (j + 2), 4 * (j + 1), 4 * j);
      const __m256i down =
          _mm256_set_epi64x(64 - 4 * (j + 3), 64 - 4 * (j + 2), 64 - 4 * (j + 1), 64 - 4 * j);
      const __m256i chunks = _mm256_and_si256(
          _mm256_or_si256(_mm256_srlv_epi64(previous, down), _mm256_sllv_epi64(limbs, up)), mask60);
      // each chunk's two digits, the low one first
      const __m256i digits =
          _mm256_or_si256(_mm256_and_si256(chunks, mask30),
                          _mm256_slli_epi64(_mm256_srli_epi64(chunks, kDigitBits), 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + i, digits);
      before = limbs;
    }
  }
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have;
}
#endif

// Whole blocks of in, or of in ^ also where also is not null.
void packBlocks(const digit* in, const digit* also, std::size_t blocks, mp_limb_t* out) {
#ifdef TESSARILKEX_DIGITS_AVX2
  if (haveAvx2()) return packBlocksAvx2(in, also, blocks, out);
#endif
  for (std::size_t b = 0; b < blocks; ++b) {
    packBlock(in + b * kBlockDigits, also ? also + b * kBlockDigits : nullptr,
              out + b * kBlockLimbs);
  }
}

void unpackBlocks(const mp_limb_t* in, std::size_t blocks, digit* out) {
#ifdef TESSARILKEX_DIGITS_AVX2
  if (haveAvx2()) return unpackBlocksAvx2(in, blocks, out);
#endif
  for (std::size_t b = 0; b < blocks; ++b) {
    unpackBlock(in + b * kBlockLimbs, out + b * kBlockDigits);
  }
}

void pack(const digit* in, std::size_t count, mp_limb_t* out) {
  const std::size_t whole = count / kBlockDigits;
  packBlocks(in, nullptr, whole, out);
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

// The digits of x ^ y (nx >= ny digits, both magnitudes) into
// ceil(30 * nx / 64) limbs: the blocks both fill read together, the one
// block y ends in through a copy, and the rest of x alone.
void packXor(const digit* x, std::size_t nx, const digit* y, std::size_t ny, mp_limb_t* out) {
  const std::size_t both = ny / kBlockDigits;
  packBlocks(x, y, both, out);
  const std::size_t from = both * kBlockDigits;
  if (from == nx) return;
  digit mixed[kBlockDigits] = {};
  const std::size_t end = std::min(nx, from + kBlockDigits);
  for (std::size_t i = from; i < end; ++i) mixed[i - from] = x[i] ^ (i < ny ? y[i] : 0);
  pack(mixed, end - from, out + both * kBlockLimbs);
  if (end < nx) pack(x + end, nx - end, out + (both + 1) * kBlockLimbs);
}

// The low 30 * count bits of the limbs (limbCount of them, zero beyond) into
// count digits: whole blocks, then the rest a digit at a time.
void unpack(const mp_limb_t* in, std::size_t limbCount, digit* out, std::size_t count) {
  const std::size_t b = std::min(limbCount / kBlockLimbs, count / kBlockDigits);
  unpackBlocks(in, b, out);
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
    setZero(out);
    return;
  }
  const digit* digits = asLong(number)->ob_digit;
  const std::size_t limbs = (count * kDigitBits + 63) / 64;
  mpz_ptr z = out.get_mpz_t();
  // GMP ends the process when it finds no memory: check first, where it
  // will allocate (a kept value of this size already holds the room).
  if (static_cast<std::size_t>(z->_mp_alloc) < limbs) room::requireRoomForValues(limbs * 64, 1);
  mp_limb_t* limb = mpz_limbs_write(z, static_cast<mp_size_t>(limbs));
  pack(digits, count, limb);
  // The top limb may be zero; mpz_limbs_finish drops it.
  const auto size = static_cast<mp_size_t>(limbs);
  mpz_limbs_finish(z, Py_SIZE(number) < 0 ? -size : size);
}

bool assignXor(mpz_class& out, PyObject* x, PyObject* y) {
  if (Py_SIZE(x) < 0 || Py_SIZE(y) < 0) return false;
  if (digitCount(x) < digitCount(y)) std::swap(x, y);
  const std::size_t count = digitCount(x);
  if (digitCount(y) == 0) {
    assign(out, x);
    return true;
  }
  const std::size_t limbs = (count * kDigitBits + 63) / 64;
  mpz_ptr z = out.get_mpz_t();
  if (static_cast<std::size_t>(z->_mp_alloc) < limbs) room::requireRoomForValues(limbs * 64, 1);
  mp_limb_t* limb = mpz_limbs_write(z, static_cast<mp_size_t>(limbs));
  packXor(asLong(x)->ob_digit, count, asLong(y)->ob_digit, digitCount(y), limb);
  // Top limbs may be zero (equal lengths cancel); mpz_limbs_finish drops them.
  mpz_limbs_finish(z, static_cast<mp_size_t>(limbs));
  return true;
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
