// eavesdrop() against what the two parties of real exchanges reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

namespace tessarilkex {
namespace {

// One exchange at s and p with the given clock readings; the value the
// eavesdropper computes must be the fa of both parties.
void expectRecovered(std::int64_t s, std::int64_t p, std::int64_t seed) {
  auto alice = TessarilKEx::New(s, p, seed);
  auto bob = TessarilKEx::New(s, p, seed + 7919);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  ASSERT_TRUE(alice.Final() && bob.Final());
  const mpz_class recovered = eavesdrop(alice.D(), bob.D(), s, p);
  EXPECT_EQ(recovered, *alice.Final()) << "s = " << s << ", p = " << p;
  EXPECT_EQ(recovered, *bob.Final()) << "s = " << s << ", p = " << p;
}

TEST(Eavesdrop, RecoversTheFinalValueAtEveryAgreeingSizeUpTo4096) {
  std::mt19937_64 random(20261220);
  int sizes = 0;
  for (std::int64_t s = 2; s <= 4096; ++s) {
    if (!isAgreeingSize(s)) continue;
    ++sizes;
    const std::int64_t anyP = std::uniform_int_distribution<std::int64_t>(0, s)(random);
    for (const std::int64_t p : {std::int64_t{0}, std::int64_t{1}, s / 4, s - 1, s, anyP})
      expectRecovered(s, p, s * 1000 + p);
  }
  EXPECT_EQ(sizes, 31);
}

TEST(Eavesdrop, RecoversTheFinalValueAtLargeAgreeingSizes) {
  for (const std::int64_t s : {std::int64_t{1} << 16, std::int64_t{1} << 20})
    for (const std::int64_t p : {std::int64_t{1}, s / 3 + 5, s}) expectRecovered(s, p, s + p);
}

// Where the identity is not claimed the parties' values differ, and so no
// value can equal both: the call still answers, with no pass for p >= s.
TEST(Eavesdrop, OutsideAgreeingSizesItReturnsTheSameExpression) {
  const mpz_class dA("1f3a5", 16), dB("2b0c7", 16);
  EXPECT_EQ(eavesdrop(dA, dB, 20, 20), dA ^ dB);
  EXPECT_EQ(eavesdrop(dA, dB, 20, INT64_MAX), dA ^ dB);
  EXPECT_EQ(eavesdrop(dA, dB, 0, -3), 0);
}

}  // namespace
}  // namespace tessarilkex
