#include "record/hex_format.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(TESSARILKEX_HEX_PORTABLE)
#include <emmintrin.h>
#endif

namespace tessarilkex::hex {
namespace {

static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t), "64-bit limbs expected");
static_assert(std::endian::native == std::endian::little, "digits are laid out for little endian");

#if defined(__SSE2__) && !defined(TESSARILKEX_HEX_PORTABLE)

// The 16 digits of a limb, leading zeros kept: its bytes, most significant
// first, split into nibbles side by side, each nibble n made '0' + n, plus
// 'a' - '0' - 10 = 39 where n > 9. SSE2 is part of every x86-64.
void limbDigits(std::uint64_t limb, char* out) {
  const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(limb)));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low = _mm_and_si128(bytes, low4);
  const __m128i nibbles = _mm_unpacklo_epi8(high, low);
  const __m128i letters =
      _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(39));
  const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
}

#else

constexpr std::uint64_t bytesOf(std::uint8_t b) {
  return b * std::uint64_t{0x0101010101010101};
}

// Eight digits for the low 32 bits of the byte-reversed word w, in memory
// order: byte k of w becomes digits 2k (high nibble) and 2k + 1 (low).
std::uint64_t eightDigits(std::uint64_t w) {
  std::uint64_t z = w & 0xffffffff;
  z = (z | z << 16) & 0x0000ffff0000ffff;
  z = (z | z << 8) & 0x00ff00ff00ff00ff;  // byte k of w in byte 2k
  const std::uint64_t nibbles = ((z >> 4) & 0x000f000f000f000f) | ((z & 0x000f000f000f000f) << 8);
  // A nibble of 10 or more sets bit 7 of its byte once 0x76 is added; that
  // bit, spread to 0x7f and cut to 0x27, is the step 'a' - '0' - 10 = 39.
  const std::uint64_t letter = (nibbles + bytesOf(0x76)) & bytesOf(0x80);
  return nibbles + bytesOf('0') + ((letter - (letter >> 7)) & bytesOf(0x27));
}

// The 16 digits of a limb, leading zeros kept.
void limbDigits(std::uint64_t limb, char* out) {
  const std::uint64_t reversed = __builtin_bswap64(limb);
  const std::uint64_t first = eightDigits(reversed);
  const std::uint64_t second = eightDigits(reversed >> 32);
  std::memcpy(out, &first, 8);
  std::memcpy(out + 8, &second, 8);
}

#endif

// Digits in a limb without its leading zeros; 1 for 0.
std::size_t significantDigits(std::uint64_t limb) {
  return limb == 0 ? 1 : (64 - static_cast<std::size_t>(std::countl_zero(limb)) + 3) / 4;
}

}  // namespace

std::size_t length(const mpz_class& v) {
  const std::size_t limbs = mpz_size(v.get_mpz_t());
  if (limbs == 0) return 1;
  const std::size_t sign = mpz_sgn(v.get_mpz_t()) < 0 ? 1 : 0;
  return sign + 16 * (limbs - 1) +
         significantDigits(mpz_getlimbn(v.get_mpz_t(), static_cast<mp_size_t>(limbs - 1)));
}

char* format(const mpz_class& v, char* out) {
  const std::size_t limbs = mpz_size(v.get_mpz_t());
  if (limbs == 0) {
    *out = '0';
    return out + 1;
  }
  return formatLimbs(v, 0, limbs, out);
}

char* formatLimbs(const mpz_class& v, std::size_t first, std::size_t last, char* out) {
  const mp_limb_t* limb = mpz_limbs_read(v.get_mpz_t());
  std::size_t i = last;
  if (last == mpz_size(v.get_mpz_t())) {
    // The top limb without its leading zeros.
    if (mpz_sgn(v.get_mpz_t()) < 0) *out++ = '-';
    char top[16];
    limbDigits(limb[--i], top);
    const std::size_t topDigits = significantDigits(limb[i]);
    std::memcpy(out, top + 16 - topDigits, topDigits);
    out += topDigits;
  }
  for (; i-- > first; out += 16) limbDigits(limb[i], out);
  return out;
}

}  // namespace tessarilkex::hex
