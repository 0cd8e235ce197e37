// The byte pattern: any piece of a stream is produced without what precedes
// it, any altered byte is seen, and neighbouring streams differ.
#include "byte_pattern.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace echotraffic {
namespace {

TEST(BytePattern, AnyOffsetMatchesTheWholeStream) {
  std::vector<unsigned char> whole(200);
  fillPattern(patternSeed(7, 3), 0, whole);
  for (std::size_t from : {0u, 1u, 7u, 8u, 9u, 63u, 130u}) {
    for (std::size_t len : {1u, 5u, 8u, 13u, 64u}) {
      if (from + len > whole.size()) continue;
      std::vector<unsigned char> part(len);
      fillPattern(patternSeed(7, 3), from, part);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + from))
          << "from " << from << " len " << len;
      EXPECT_TRUE(matchesPattern(patternSeed(7, 3), from, part)) << "from " << from;
      // One flipped bit anywhere (ragged head, whole words, ragged tail) is seen.
      for (std::size_t at = 0; at < len; ++at) {
        part[at] ^= 0x10;
        EXPECT_FALSE(matchesPattern(patternSeed(7, 3), from, part)) << from << "+" << at;
        part[at] ^= 0x10;
      }
    }
  }
  // Word j of the stream is seed + j * golden, little-endian.
  const std::uint64_t seed = patternSeed(7, 3);
  const std::uint64_t word2 = seed + 2 * 0x9e3779b97f4a7c15u;
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(whole[k], static_cast<unsigned char>(seed >> (8 * k)));
    EXPECT_EQ(whole[16 + k], static_cast<unsigned char>(word2 >> (8 * k)));
  }
}

TEST(BytePattern, DiffersBetweenConnectionsAndMessages) {
  auto message = [](std::uint64_t connection, std::uint64_t round) {
    std::vector<unsigned char> bytes(64);
    fillPattern(patternSeed(connection, round), 0, bytes);
    return bytes;
  };
  EXPECT_EQ(message(5, 9), message(5, 9));
  EXPECT_NE(message(5, 9), message(5, 10));
  EXPECT_NE(message(5, 9), message(6, 9));
  EXPECT_NE(message(0, 1), message(1, 0));
}

}  // namespace
}  // namespace echotraffic
