#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tessarilkex/hex_value.hpp>

#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<mpz_class> parseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (digitValue(c) < 0) return std::nullopt;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));

  // The limbs are written here, lowest first, 16 digits each, from the end
  // of the text: one allocation of exactly the value's size, which the room
  // check has seen (mpz_set_str would also want a byte per digit).
  constexpr std::size_t kDigitsPerLimb = GMP_NUMB_BITS / 4;
  const std::size_t limbs = (digits.size() + kDigitsPerLimb - 1) / kDigitsPerLimb;
  room::requireRoomForValues(static_cast<std::uint64_t>(limbs) * GMP_NUMB_BITS, 1);
  mpz_class value;
  if (limbs == 0) return value;
  mp_limb_t* out = mpz_limbs_write(value.get_mpz_t(), static_cast<mp_size_t>(limbs));
  std::size_t end = digits.size();
  for (std::size_t k = 0; k < limbs; ++k) {
    const std::size_t begin = end > kDigitsPerLimb ? end - kDigitsPerLimb : 0;
    mp_limb_t limb = 0;
    for (std::size_t i = begin; i < end; ++i)
      limb = (limb << 4) | static_cast<mp_limb_t>(digitValue(digits[i]));
    out[k] = limb;
    end = begin;
  }
  mpz_limbs_finish(value.get_mpz_t(), static_cast<mp_size_t>(limbs));
  return value;
}

}  // namespace tessarilkex
