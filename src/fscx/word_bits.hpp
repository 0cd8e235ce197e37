// Bit operations on single 64-bit words that the FSCX kernels share.
// Internal to the library.
#pragma once

#include <cstdint>

namespace tessarilkex::words {

// x << (64 - n) for n in 0..63, 0 when n = 0: a shift by the full word width
// is undefined, so it is split in two.
constexpr std::uint64_t shiftLeftComplement(std::uint64_t x, unsigned n) {
  return (x << 1) << (63 - n);
}

// x >> (64 - n) for n in 0..63, 0 when n = 0.
constexpr std::uint64_t shiftRightComplement(std::uint64_t x, unsigned n) {
  return (x >> 1) >> (63 - n);
}

// The 64 bits of x in the opposite order.
constexpr std::uint64_t reverseWord(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555U) | ((x & 0x5555555555555555U) << 1);
  x = ((x >> 2) & 0x3333333333333333U) | ((x & 0x3333333333333333U) << 2);
  x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fU) | ((x & 0x0f0f0f0f0f0f0f0fU) << 4);
  return __builtin_bswap64(x);
}

// Each bit of u XORed with its two neighbours, the bits that cross into u
// taken from the words below and above.
constexpr std::uint64_t mixWord(std::uint64_t below, std::uint64_t u, std::uint64_t above) {
  return u ^ ((u << 1) | (below >> 63)) ^ ((u >> 1) | (above << 63));
}

}  // namespace tessarilkex::words
