// The bytes a connection sends: a stream that differs for every connection
// and every message (or bulk block), so an echo of the wrong connection's
// bytes, of an earlier message, or of bytes out of order is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace echoload {

// splitmix64's finaliser: neighbouring (connection, message) pairs get
// unrelated seeds.
constexpr std::uint64_t patternSeed(std::uint64_t connection, std::uint64_t message) {
  std::uint64_t x = (connection << 40) ^ message ^ 0x6a09e667f3bcc909u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Writes bytes [from, from + out.size()) of the stream `seed`. Word j of the
// stream is seed + j * golden, so filling costs one add per eight bytes and
// any offset can be produced without generating what precedes it.
inline void fillPattern(std::uint64_t seed, std::size_t from, std::span<unsigned char> out) {
  constexpr std::uint64_t golden = 0x9e3779b97f4a7c15u;
  unsigned char* p = out.data();
  std::size_t left = out.size();
  std::uint64_t word = from / 8;
  std::size_t skip = from % 8;
  while (left > 0) {
    const std::uint64_t value = seed + word * golden;
    unsigned char bytes[8];
    std::memcpy(bytes, &value, 8);
    const std::size_t take = left < 8 - skip ? left : 8 - skip;
    std::memcpy(p, bytes + skip, take);
    p += take;
    left -= take;
    skip = 0;
    ++word;
  }
}

}  // namespace echoload
