// Algebraic properties of fscx that a faulty kernel would break even where
// no reference value is at hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tessarilkex/fscx.hpp>

#include "random_operands.hpp"

namespace tessarilkex {
namespace {

using testing::randomBits;
using testing::randomBitsWithJunk;

// Checks relations among the results of fscx itself: how they combine under XOR, their range, the
// operand bits they depend on, and operands that stay fixed, return after a cycle or vanish.
// powerOfTwo supplies the exclusive upper bound 2^s, and one less than it is the all-ones operand.
// Its shift count is unsigned, so s must not be negative.
mpz_class powerOfTwo(std::int64_t s) {
  return mpz_class(1) << static_cast<mp_bitcnt_t>(s);
}

TEST(Properties, LinearSymmetricAndBelowTwoToTheS) {
  std::mt19937_64 rng(21);
  for (const std::int64_t s : {1, 2, 3, 8, 64, 65, 200, 1000}) {
    const auto bits = static_cast<std::uint64_t>(s);
    for (int i = 0; i < 20; ++i) {
      const mpz_class x = randomBitsWithJunk(rng, bits);
      const mpz_class y = randomBitsWithJunk(rng, bits);
      const mpz_class xy = fscx(x, y, s);
      EXPECT_EQ(xy, fscx(x, 0, s) ^ fscx(y, 0, s)) << "s = " << s;
      EXPECT_EQ(xy, fscx(y, x, s)) << "s = " << s;
      EXPECT_EQ(fscx(x, x, s), 0) << "s = " << s;
      EXPECT_GE(xy, 0);
      EXPECT_LT(xy, powerOfTwo(s)) << "s = " << s;
    }
  }
}

TEST(Properties, BitsAtSAndAboveHaveNoEffect) {
  std::mt19937_64 rng(22);
  // Size 1 cannot join this list: its one position reads bit 1 of the operands, so fscx(2, 0, 1)
  // is 1, not 0.
  for (const std::int64_t s : {2, 3, 63, 64, 65, 128, 129, 700}) {
    const auto bits = static_cast<std::uint64_t>(s);
    for (int i = 0; i < 10; ++i) {
      const mpz_class x = randomBits(rng, bits);
      const mpz_class y = randomBits(rng, bits);
      // The low s bits of high are zero, so adding it to x or y carries nothing into the bits
      // below s.
      const mpz_class high = randomBits(rng, 300) << static_cast<mp_bitcnt_t>(s);
      EXPECT_EQ(fscx(x + high, y, s), fscx(x, y, s)) << "s = " << s;
      EXPECT_EQ(fscxRevolve(x + high, y + high, 77, s), fscxRevolve(x, y, 77, s)) << "s = " << s;
    }
  }
}

TEST(Properties, AllOnesStayAllOnes) {
  for (const std::int64_t s : {2, 5, 64, 65, 130}) {
    const mpz_class ones = powerOfTwo(s) - 1;
    EXPECT_EQ(fscx(ones, 0, s), ones) << "s = " << s;
  }
}

TEST(Properties, PowerOfTwoSizesCycleInHalfTheSize) {
  std::mt19937_64 rng(23);
  // With y = 0 at s = 8, the value 1 goes 0xc1, 0x45, 0xb6 and is back at 1 after 4 passes. Size 2
  // would fail, as its single pass turns 1 into 2.
  for (const std::int64_t s : {4, 8, 16, 32, 64, 128}) {
    for (int i = 0; i < 5; ++i) {
      const mpz_class v = randomBits(rng, static_cast<std::uint64_t>(s));
      mpz_class r = v;
      for (std::int64_t n = 1; n <= s / 2; ++n) r = fscx(r, 0, s);
      EXPECT_EQ(r, v) << "s = " << s;
      EXPECT_EQ(fscxRevolve(v, 0, static_cast<std::uint64_t>(s / 2), s), v) << "s = " << s;
    }
  }
}

TEST(Properties, MultiplesOfThreeHaveANonZeroKernel) {
  // Every position of ...011011, and of its rotations, sees exactly two set
  // bits in its cyclic neighbourhood.
  for (const std::int64_t s : {3, 6, 9, 63, 66, 192, 3000}) {
    mpz_class v = 0;
    // Each step appends 011, so s = 6 gives 3 and then 27, which is 011011; rotated is then 54,
    // still below 64.
    for (std::int64_t i = 0; i < s / 3; ++i) v = (v << 3) | 3;
    const mpz_class rotated = v << 1;  // 110110...110, still below 2^s
    EXPECT_EQ(fscx(v, 0, s), 0) << "s = " << s;
    EXPECT_EQ(fscx(rotated, 0, s), 0) << "s = " << s;
    // Both operands map to 0, so the first pass gives 0 and later passes have nothing to add.
    EXPECT_EQ(fscxRevolve(v, rotated, 1000, s), 0) << "s = " << s;
  }
}

}  // namespace
}  // namespace tessarilkex
