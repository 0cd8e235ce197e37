// Reproducible random operands for the FSCX tests.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tessarilkex::testing {

// A uniformly random value below 2^bits.
inline mpz_class randomBits(std::mt19937_64& rng, std::uint64_t bits) {
  std::vector<std::uint64_t> words((bits + 63) / 64);
  for (auto& w : words) w = rng();
  mpz_class x;
  mpz_import(x.get_mpz_t(), words.size(), -1, sizeof(std::uint64_t), 0, 0, words.data());
  mpz_fdiv_r_2exp(x.get_mpz_t(), x.get_mpz_t(), bits);
  return x;
}

// A random value below 2^bits with random junk at bits and above: the kernels
// must ignore it.
inline mpz_class randomBitsWithJunk(std::mt19937_64& rng, std::uint64_t bits) {
  return randomBits(rng, bits) + (randomBits(rng, 70) << static_cast<mp_bitcnt_t>(bits));
}

}  // namespace tessarilkex::testing
