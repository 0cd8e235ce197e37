// The record's pseudo-random generator: xoshiro256** over a 256-bit state,
// the state filled from one 64-bit seed by SplitMix64. Internal to the library.
//
// Why this one: a record draws a few words from a generator seeded once, so
// seeding must cost next to nothing and the state must be small enough to
// copy with the record. Seeding is four SplitMix64 steps (the state is never
// all zero, which xoshiro cannot leave), a draw a handful of operations, and
// distinct seeds give unrelated streams. It is not a cryptographic
// generator; nor is the scheme it serves a proven one.
#pragma once

#include <array>
#include <cstdint>

namespace tessarilkex::xoshiro {

using State = std::array<std::uint64_t, 4>;

namespace detail {

constexpr std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace detail

// One SplitMix64 output; advances x by the golden-ratio increment.
constexpr std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// The state for a seed: four consecutive SplitMix64 outputs.
constexpr State seeded(std::uint64_t seed) {
  State s{};
  for (std::uint64_t& w : s) w = splitMix64(seed);
  return s;
}

// The next 64-bit output; advances the state.
constexpr std::uint64_t next(State& s) {
  const std::uint64_t result = detail::rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = detail::rotl(s[3], 45);
  return result;
}

}  // namespace tessarilkex::xoshiro
