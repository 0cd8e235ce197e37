#include "hex_format.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessarilkex::hex {
namespace {

static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t), "64-bit limbs expected");
static_assert(std::endian::native == std::endian::little, "digits are laid out for little endian");

constexpr std::uint64_t bytesOf(std::uint8_t b) {
  return b * std::uint64_t{0x0101010101010101};
}

// Eight digits for the low 32 bits of the byte-reversed word w, in memory
// order: byte k of w becomes digits 2k (high nibble) and 2k + 1 (low). Only
// shifts, masks and adds, so the compiler can run limbs side by side.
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

// Digits in a limb without its leading zeros; 1 for 0.
std::size_t significantDigits(std::uint64_t limb) {
  return limb == 0 ? 1 : (64 - static_cast<std::size_t>(std::countl_zero(limb)) + 3) / 4;
}

}  // namespace

std::size_t length(const mpz_class& v) {
  const std::size_t limbs = mpz_size(v.get_mpz_t());
  if (limbs == 0) return 1;
  const std::size_t sign = mpz_sgn(v.get_mpz_t()) < 0 ? 1 : 0;
  return sign + 16 * (limbs - 1) + significantDigits(mpz_getlimbn(v.get_mpz_t(), limbs - 1));
}

char* format(const mpz_class& v, char* out) {
  const std::size_t limbs = mpz_size(v.get_mpz_t());
  if (limbs == 0) {
    *out = '0';
    return out + 1;
  }
  if (mpz_sgn(v.get_mpz_t()) < 0) *out++ = '-';
  const mp_limb_t* limb = mpz_limbs_read(v.get_mpz_t());

  // The top limb without its leading zeros, then every other limb in full.
  char top[16];
  limbDigits(limb[limbs - 1], top);
  const std::size_t topDigits = significantDigits(limb[limbs - 1]);
  std::memcpy(out, top + 16 - topDigits, topDigits);
  out += topDigits;
  for (std::size_t i = limbs - 1; i-- > 0; out += 16) limbDigits(limb[i], out);
  return out;
}

}  // namespace tessarilkex::hex
