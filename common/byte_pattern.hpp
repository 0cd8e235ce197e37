// The bytes test traffic carries: a stream that differs for every connection
// and every message (or bulk block), so an echo of the wrong connection's
// bytes, of an earlier message, or of bytes out of order is caught. The load
// tool and the network and reliability tests all send it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace echotraffic {

// splitmix64's finaliser: neighbouring (connection, message) pairs get
// unrelated seeds.
constexpr std::uint64_t patternSeed(std::uint64_t connection, std::uint64_t message) {
  std::uint64_t x = (connection << 40) ^ message ^ 0x6a09e667f3bcc909u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

namespace detail {

inline constexpr std::uint64_t golden = 0x9e3779b97f4a7c15u;

// Little-endian word access; on little-endian hosts a plain copy, which the
// compiler turns into one move (a byte-wise form gets vectorised into shuffles).
inline void storeLittle(unsigned char* p, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, 8);
  } else {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(value >> (8 * k));
  }
}

inline std::uint64_t loadLittle(const unsigned char* p) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, 8);
  } else {
    for (int k = 0; k < 8; ++k) value |= std::uint64_t{p[k]} << (8 * k);
  }
  return value;
}

// Visits bytes [from, from + n) of the stream `seed` as whole little-endian
// words where they are aligned to the stream and byte by byte at the ragged
// ends: `word(offset, value)` for each whole word, `byte(offset, value)` for
// the others, offsets counted from `from`. Both loops are free of branches
// on the data, so the compiler vectorises the callers' word bodies.
template <typename Word, typename Byte>
inline void walkPattern(std::uint64_t seed, std::size_t from, std::size_t n, Word word, Byte byte) {
  std::size_t done = 0;
  auto valueAt = [seed](std::size_t streamWord) { return seed + streamWord * golden; };
  auto byteAt = [&](std::size_t streamOffset) {
    return static_cast<unsigned char>(valueAt(streamOffset / 8) >> (8 * (streamOffset % 8)));
  };
  while (done < n && (from + done) % 8 != 0) {
    byte(done, byteAt(from + done));
    ++done;
  }
  const std::size_t words = (n - done) / 8;
  std::uint64_t value = valueAt((from + done) / 8);
  for (std::size_t i = 0; i < words; ++i) {
    word(done + 8 * i, value);
    value += golden;
  }
  done += 8 * words;
  while (done < n) {
    byte(done, byteAt(from + done));
    ++done;
  }
}

}  // namespace detail

// Writes bytes [from, from + out.size()) of the stream `seed`. Word j of the
// stream is seed + j * golden, stored little-endian, so filling costs one add
// per eight bytes and any offset can be produced without generating what
// precedes it. Seeds that differ by a multiple of golden give shifted copies
// of one stream, so take seeds from patternSeed or from a random draw.
inline void fillPattern(std::uint64_t seed, std::size_t from, std::span<unsigned char> out) {
  unsigned char* p = out.data();
  detail::walkPattern(
      seed, from, out.size(),
      [p](std::size_t at, std::uint64_t value) { detail::storeLittle(p + at, value); },
      [p](std::size_t at, unsigned char value) { p[at] = value; });
}

// Whether `bytes` equal bytes [from, from + bytes.size()) of the stream
// `seed`; the same as filling a buffer and comparing, without the buffer.
inline bool matchesPattern(std::uint64_t seed, std::size_t from,
                           std::span<const unsigned char> bytes) {
  const unsigned char* p = bytes.data();
  std::uint64_t wordDiff = 0;
  unsigned byteDiff = 0;
  detail::walkPattern(
      seed, from, bytes.size(),
      [p, &wordDiff](std::size_t at, std::uint64_t value) {
        wordDiff |= detail::loadLittle(p + at) ^ value;
      },
      [p, &byteDiff](std::size_t at, unsigned char value) { byteDiff |= p[at] ^ value; });
  return wordDiff == 0 && byteDiff == 0;
}

}  // namespace echotraffic
