// s = 2^k t with t odd, the split every closed form of the analysis starts
// from, and the odd parts t = 2^E - 1 that decide agreement. Internal to the
// library.
#pragma once

#include <bit>
#include <cstdint>

namespace tessarilkex {

struct SizeParts {
  int k;            // s = 2^k t
  std::uint64_t t;  // odd
};

// For s >= 1.
constexpr SizeParts splitSize(std::uint64_t s) {
  const int k = std::countr_zero(s);
  return {k, s >> k};
}

// E when t = 2^E - 1 (t = 1 is E = 1), else 0; for odd t < 2^63, so that
// t + 1 does not wrap.
constexpr int mersenneExponent(std::uint64_t t) {
  return std::has_single_bit(t + 1) ? std::countr_zero(t + 1) : 0;
}

}  // namespace tessarilkex
