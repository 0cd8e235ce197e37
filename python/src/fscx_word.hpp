// FSCX on one 64-bit word, for the calls whose s fits in it: no mpz, no
// buffer, a few dozen instructions.
#pragma once

#include <cstdint>

namespace tessarilkex::python {

// fscx(up, down, s) for s <= 64, up and down given by their low 64 bits
// (all of them an s-bit call reads, bit 1 at s = 1 included).
constexpr std::uint64_t fscxWord(std::uint64_t up, std::uint64_t down, std::int64_t s) {
  if (s <= 0) return 0;
  const std::uint64_t v = up ^ down;
  if (s == 1) return (v >> 1) & 1;
  const auto bits = static_cast<unsigned>(s);
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t low = v & mask;
  const std::uint64_t rotl = ((low << 1) | (low >> (bits - 1))) & mask;
  const std::uint64_t rotr = (low >> 1) | ((low & 1) << (bits - 1));
  std::uint64_t m = low ^ rotl ^ rotr;
  // Reverse all 64 bits, then bring the s reversed ones down.
  m = ((m >> 1) & 0x5555555555555555) | ((m & 0x5555555555555555) << 1);
  m = ((m >> 2) & 0x3333333333333333) | ((m & 0x3333333333333333) << 2);
  m = ((m >> 4) & 0x0F0F0F0F0F0F0F0F) | ((m & 0x0F0F0F0F0F0F0F0F) << 4);
  m = __builtin_bswap64(m);
  return m >> (64 - bits);
}

}  // namespace tessarilkex::python
