// The record's generator against the published outputs of its two parts.
#include <gtest/gtest.h>

#include <cstdint>

#include "record/xoshiro256.hpp"

namespace {

using namespace tessarilkex::xoshiro;

TEST(Generator, SplitMix64KnownOutputs) {
  std::uint64_t x = 1234567;
  for (const std::uint64_t expected :
       {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
        4593380528125082431ULL, 16408922859458223821ULL}) {
    EXPECT_EQ(splitMix64(x), expected);
  }
}

TEST(Generator, Xoshiro256StarStarKnownOutputs) {
  State s{1, 2, 3, 4};
  for (const std::uint64_t expected : {11520ULL, 0ULL, 1509978240ULL, 1215971899390074240ULL}) {
    EXPECT_EQ(next(s), expected);
  }
}

// Seeding fills the state with the seed's first four SplitMix64 outputs.
TEST(Generator, SeedingTakesFourSplitMixOutputs) {
  EXPECT_EQ(seeded(1234567), (State{6457827717110365317ULL, 3203168211198807973ULL,
                                    9817491932198370423ULL, 4593380528125082431ULL}));
}

}  // namespace
