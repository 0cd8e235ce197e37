// fscxRevolve at pass counts far beyond any reference run, checked against
// what can be proved without one: the period of the iteration found by plain
// iteration, the composition of two runs, and the linearity in (x, y).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "random_operands.hpp"

namespace tessarilkex {
namespace {

using testing::randomBits;

// Runs fscxRevolve for up to 2^64 - 1 passes, where stepping pass by pass is out of reach, and
// gets the expected value another way. For small sizes Orbit walks single fscx steps until a value
// repeats, then answers for any count. Power-of-two sizes reduce the count modulo s; larger sizes
// are compared with other runs of fscxRevolve. Tests with random operands seed their own
// generator, so an added draw changes the operands after it in that test.
std::vector<std::uint64_t> hugePassCounts(std::mt19937_64& rng) {
  std::vector<std::uint64_t> counts = {UINT64_MAX,       UINT64_MAX - 1,   1ULL << 63,
                                       (1ULL << 63) - 1, (1ULL << 63) + 1, (1ULL << 32) - 1,
                                       1ULL << 32,       123456789};
  for (int i = 0; i < 12; ++i) counts.push_back(rng());
  return counts;
}

// The walk x_0 = x, x_(n+1) = fscx(x_n, y) up to the first repeated value:
// x_0 .. x_(mu+lambda-1), and x_n = x_(mu + (n - mu) mod lambda) for n >= mu.
class Orbit {
 public:
  Orbit(const mpz_class& x, const mpz_class& y, std::int64_t s) {
    // One slot per s-bit value, -1 until seen: 512 KiB at s = 16, doubling with each further bit.
    // x indexes it unreduced, so x must lie in [0, 2^s).
    std::vector<std::int64_t> firstSeen(std::size_t{1} << s, -1);
    for (mpz_class r = x;; r = fscx(r, y, s)) {
      auto& seen = firstSeen[r.get_ui()];
      if (seen >= 0) {
        // The repeated value is not stored again, so walk_ holds mu + lambda entries. A walk a, b,
        // c, b stops with mu_ = 1 and three entries; lambda is 2, and at(4) reads index 1 + 3 % 2
        // = 2, which is c.
        mu_ = static_cast<std::uint64_t>(seen);
        return;
      }
      seen = static_cast<std::int64_t>(walk_.size());
      walk_.push_back(r);
    }
  }

  const mpz_class& at(std::uint64_t n) const {
    const std::uint64_t lambda = walk_.size() - mu_;
    return walk_[n < mu_ ? n : mu_ + (n - mu_) % lambda];
  }

 private:
  std::vector<mpz_class> walk_;
  std::uint64_t mu_ = 0;
};

TEST(LongRevolve, HugeCountsFollowThePeriodOfTheIteration) {
  std::mt19937_64 rng(31);
  const auto counts = hugePassCounts(rng);
  for (const std::int64_t s : {2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}) {
    const auto bits = static_cast<std::uint64_t>(s);
    for (int i = 0; i < 3; ++i) {
      const mpz_class x = randomBits(rng, bits);
      const mpz_class y = randomBits(rng, bits);
      const Orbit orbit(x, y, s);
      for (const std::uint64_t n : counts) {
        ASSERT_EQ(fscxRevolve(x, y, n, s), orbit.at(n))
            << "s = " << s << ", x = " << x << ", y = " << y << ", passes = " << n;
      }
    }
  }
}

TEST(LongRevolve, PowerOfTwoSizesRepeatEverySPasses) {
  // L^(s/2) = M^(s/2) = 1 + 2·rho^(s/2) = 1, so f^s(r) = r ^ c ^ c = r.
  std::mt19937_64 rng(32);
  // Size 2 does not fit this rule: from x = 0 with y = 1, two passes give 2 and then 3, not 0
  // again.
  for (const std::int64_t s : {4, 64, 128, 4096}) {
    const auto bits = static_cast<std::uint64_t>(s);
    const mpz_class x = randomBits(rng, bits);
    const mpz_class y = randomBits(rng, bits);
    for (const std::uint64_t n :
         {std::uint64_t{UINT64_MAX}, std::uint64_t{(1ULL << 63) + 3 * bits / 4},
          std::uint64_t{rng()}}) {
      mpz_class expected = x;
      for (std::uint64_t i = 0; i < n % bits; ++i) expected = fscx(expected, y, s);
      ASSERT_EQ(fscxRevolve(x, y, n, s), expected) << "s = " << s << ", passes = " << n;
    }
  }
}

TEST(LongRevolve, RunsComposeAndAreLinear) {
  std::mt19937_64 rng(33);
  for (const std::int64_t s : {3, 5, 63, 65, 129, 1000, 4097, (1 << 20) + 3}) {
    const auto bits = static_cast<std::uint64_t>(s);
    const mpz_class x = randomBits(rng, bits);
    const mpz_class y = randomBits(rng, bits);
    // m + n must not wrap, or whole would stand for a different number of passes. The fixed pair
    // adds up to 2^64 - 2.
    const std::uint64_t m = s > 5000 ? (1ULL << 63) + 5 : rng();
    const std::uint64_t n = s > 5000 ? (1ULL << 63) - 7 : rng() % (UINT64_MAX - m + 1);
    SCOPED_TRACE("s = " + std::to_string(s) + ", m = " + std::to_string(m) +
                 ", n = " + std::to_string(n));
    const mpz_class whole = fscxRevolve(x, y, m + n, s);
    // Both runs need the same y, because every pass mixes it in again.
    EXPECT_EQ(fscxRevolve(fscxRevolve(x, y, m, s), y, n, s), whole);
    EXPECT_EQ(fscxRevolve(x, 0, m + n, s) ^ fscxRevolve(0, y, m + n, s), whole);
    EXPECT_EQ(fscxRevolve(x, y, 1, s), fscx(x, y, s));
  }
}

TEST(LongRevolve, HugeSizesMixTheEndBits) {
  const std::int64_t s = (1 << 22) + 5;
  const auto top = static_cast<mp_bitcnt_t>(s - 1);
  const mpz_class one = 1;
  const mpz_class topBit = one << top;
  EXPECT_EQ(fscx(one, 0, s), topBit + (one << (top - 1)) + 1);
  EXPECT_EQ(fscx(topBit, 0, s), topBit + 3);
  EXPECT_EQ(fscxRevolve(topBit, 0, 1, s), topBit + 3);
}

}  // namespace
}  // namespace tessarilkex
