// The fast kernels against the literal reference: every operand pair for
// small s, random operands for sizes around word boundaries, and whole
// fscxRevolve trajectories pass by pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "fscx/fscx_reference.hpp"
#include "random_operands.hpp"

namespace tessarilkex {
namespace {

using testing::randomBits;
using testing::randomBitsWithJunk;

// Every fast fscxRevolve(x, y, n), 0 <= n <= maxPasses, against the
// reference trajectory x, fscx(x, y), ... : every bit pattern of small pass
// counts, the crossover to the doubling walk included.
void expectSameTrajectory(const mpz_class& x, const mpz_class& y, std::int64_t s,
                          std::uint64_t maxPasses) {
  mpz_class expected = x;
  for (std::uint64_t n = 0; n <= maxPasses; ++n) {
    ASSERT_EQ(fscxRevolve(x, y, n, s), expected)
        << "s = " << s << ", x = " << x << ", y = " << y << ", passes = " << n;
    expected = reference::fscx(expected, y, s);
  }
}

TEST(AgainstReference, FscxOnEveryOperandPairForSmallSizes) {
  for (std::int64_t s = -1; s <= 8; ++s) {
    const unsigned long limit = s > 0 ? 1UL << s : 4;
    for (unsigned long x = 0; x < limit; ++x) {
      for (unsigned long y = 0; y < limit; ++y) {
        const mpz_class a = x;
        const mpz_class b = y;
        ASSERT_EQ(fscx(a, b, s), reference::fscx(a, b, s)) << "s = " << s << ", " << x << ", " << y;
      }
    }
  }
}

TEST(AgainstReference, FscxIgnoresOrReadsBitsAboveSLikeTheReference) {
  std::mt19937_64 rng(11);
  for (std::int64_t s = 1; s <= 8; ++s) {
    for (int i = 0; i < 200; ++i) {
      const mpz_class x = randomBits(rng, 12);
      const mpz_class y = randomBitsWithJunk(rng, static_cast<std::uint64_t>(s));
      ASSERT_EQ(fscx(x, y, s), reference::fscx(x, y, s)) << "s = " << s << ", " << x << ", " << y;
    }
  }
}

TEST(AgainstReference, NegativeOperandsReadByTheirTwosComplement) {
  std::mt19937_64 rng(12);
  for (const std::int64_t s : {1, 2, 3, 8, 63, 64, 65, 130}) {
    for (int i = 0; i < 10; ++i) {
      const mpz_class x = -randomBits(rng, 150) - 1;
      const mpz_class y = randomBits(rng, 150);
      ASSERT_EQ(fscx(x, y, s), reference::fscx(x, y, s)) << "s = " << s << ", " << x << ", " << y;
      ASSERT_EQ(fscx(y, x, s), reference::fscx(y, x, s)) << "s = " << s << ", " << y << ", " << x;
      ASSERT_EQ(fscxRevolve(x, x, 3, s), reference::fscxRevolve(x, x, 3, s)) << "s = " << s;
    }
  }
}

TEST(AgainstReference, FscxOnRandomOperandsAroundWordBoundaries) {
  std::mt19937_64 rng(13);
  for (const std::int64_t s :
       {9, 31, 63, 64, 65, 100, 127, 128, 129, 191, 192, 193, 255, 256, 257, 1000, 1023, 1025}) {
    const auto bits = static_cast<std::uint64_t>(s);
    for (int i = 0; i < 8; ++i) {
      const mpz_class x = i % 2 ? randomBitsWithJunk(rng, bits) : randomBits(rng, bits);
      const mpz_class y = randomBits(rng, bits);
      ASSERT_EQ(fscx(x, y, s), reference::fscx(x, y, s)) << "s = " << s << ", " << x << ", " << y;
    }
    // Single bits at the ends of the words, where carries cross.
    for (std::uint64_t bit = 0; bit < bits; bit += bit % 64 == 0 ? 63 : 1) {
      const mpz_class x = mpz_class(1) << static_cast<mp_bitcnt_t>(bit);
      ASSERT_EQ(fscx(x, 0, s), reference::fscx(x, 0, s)) << "s = " << s << ", bit " << bit;
    }
  }
}

// fscx into an existing value: whatever out held before (more limbs, fewer,
// a sign), and out being one of the operands, the result is the plain
// call's; a value that has held the result is reused, not reallocated.
TEST(AgainstReference, FscxIntoAnExistingValue) {
  std::mt19937_64 rng(15);
  for (const std::int64_t s : {-1, 0, 1, 2, 63, 64, 65, 300, 1000}) {
    const auto bits = static_cast<std::uint64_t>(std::max<std::int64_t>(s, 1));
    const mpz_class x = -randomBits(rng, bits + 5) - 1;
    const mpz_class y = randomBitsWithJunk(rng, bits);
    const mpz_class expected = reference::fscx(x, y, s);
    for (const mpz_class& before :
         {mpz_class(0), mpz_class(-7), randomBits(rng, 3 * bits + 200), mpz_class(x)}) {
      mpz_class out = before;
      fscx(out, x, y, s);
      ASSERT_EQ(out, expected) << "s = " << s << ", out before " << before;
    }
    mpz_class first = x;
    fscx(first, first, y, s);
    ASSERT_EQ(first, expected) << "s = " << s << ", out is the first operand";
    mpz_class second = y;
    fscx(second, x, second, s);
    ASSERT_EQ(second, expected) << "s = " << s << ", out is the second operand";

    mpz_class out;
    fscx(out, y, y + 1, s);
    const mp_limb_t* const storage = mpz_limbs_read(out.get_mpz_t());
    fscx(out, y, 0, s);
    EXPECT_EQ(mpz_limbs_read(out.get_mpz_t()), storage) << "s = " << s;
  }
}

TEST(AgainstReference, RevolveTrajectoriesForSmallSizes) {
  for (std::int64_t s = 1; s <= 6; ++s) {
    const unsigned long limit = 1UL << s;
    for (unsigned long x = 0; x < limit; ++x) {
      for (unsigned long y = 0; y < limit; ++y) {
        expectSameTrajectory(x, y, s, static_cast<std::uint64_t>(3 * s + 12));
      }
    }
  }
}

TEST(AgainstReference, RevolveTrajectoriesAroundWordBoundaries) {
  std::mt19937_64 rng(14);
  for (const std::int64_t s : {7, 12, 63, 64, 65, 127, 128, 129, 256}) {
    const auto bits = static_cast<std::uint64_t>(s);
    for (int i = 0; i < 2; ++i) {
      expectSameTrajectory(randomBitsWithJunk(rng, bits), randomBits(rng, bits), s, 3 * bits);
    }
  }
  expectSameTrajectory(randomBits(rng, 1000), randomBits(rng, 1000), 1000, 1500);
}

}  // namespace
}  // namespace tessarilkex
