#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement_reference.hpp"

namespace tessarilkex {
namespace {

TEST(AgreeingSizes, AreExactlyTheKnownOnesFrom2To256) {
  std::vector<std::int64_t> agreeing;
  for (std::int64_t s = 2; s <= 256; ++s)
    if (isAgreeingSize(s)) agreeing.push_back(s);
  EXPECT_EQ(agreeing,
            (std::vector<std::int64_t>{4, 8, 16, 28, 32, 56, 64, 112, 124, 128, 224, 248, 256}));
}

TEST(AgreeingSizes, FastDecisionMatchesTheDirectCheckUpTo512) {
  for (std::int64_t s = 2; s <= 512; ++s)
    EXPECT_EQ(isAgreeingSize(s), reference::isAgreeingSize(s)) << "s = " << s;
}

// Every value is 0 there, so there is nothing to disagree about.
TEST(AgreeingSizes, DegenerateSizesAgreeTrivially) {
  for (const std::int64_t s : {std::int64_t{1}, std::int64_t{0}, std::int64_t{-1}, INT64_MIN})
    EXPECT_TRUE(isAgreeingSize(s)) << "s = " << s;
}

// L^s = 1 has one answer per odd part t, found in the t-bit ring; every
// shortcut (3 | t, a small prime factor, the non-adjacent form) must give
// what the maps themselves give. The larger sizes reach odd parts with prime
// factors above 64 and the multi-word ring.
TEST(AgreeingSizes, IdentityPowerMatchesTheDirectCheck) {
  std::vector<std::int64_t> sizes;
  for (std::int64_t s = 2; s <= 512; s += 2) sizes.push_back(s);
  for (const std::int64_t t : {511, 1023, 1015, 1021, 5 * 67, 7 * 73, 25 * 41})
    for (const std::int64_t k : {1, 2}) sizes.push_back(t << k);
  for (const std::int64_t s : sizes)
    EXPECT_EQ(revolvesToIdentity(s), reference::revolvesToIdentity(s)) << "s = " << s;
  for (const std::int64_t s : {3, 5, 255, 511}) EXPECT_FALSE(revolvesToIdentity(s)) << s;
}

// Proven: for t = 2^j - 1, L^(2^k t) = 1 exactly when j is odd.
TEST(AgreeingSizes, IdentityPowerAtMersenneOddPartsFollowsTheParityOfJ) {
  for (int j = 1; j <= 24; ++j) {
    const std::int64_t t = (std::int64_t{1} << j) - 1;
    for (const int k : {1, 5}) EXPECT_EQ(revolvesToIdentity(t << k), j % 2 == 1) << j << ", " << k;
  }
}

// Odd sizes and sizes whose odd part the shortcuts settle need no memory;
// the others past what a value can hold report it as an allocation failure
// instead of ending the process.
TEST(AgreeingSizes, HugeSizesAreAnsweredOrReportedAsOutOfMemory) {
  EXPECT_FALSE(isAgreeingSize(INT64_MAX));
  EXPECT_FALSE(isAgreeingSize(INT64_MAX - 1));  // odd part 2^62 - 1, a multiple of 3
  // L^s = 1 holds (odd part 2^19 - 1), but the sum needs a 2^37-bit ring.
  EXPECT_THROW(isAgreeingSize(std::int64_t{524287} << 18), std::bad_alloc);
  // A prime odd part beyond 2^36: no shortcut applies.
  EXPECT_THROW(revolvesToIdentity(2 * std::int64_t{68719476767}), std::bad_alloc);
}

// Two records made with the same sizes and clock readings `seedA`, `seedB`.
bool recordsAgree(std::int64_t s, std::int64_t p, std::int64_t seedA, std::int64_t seedB) {
  auto alice = TessarilKEx::New(s, p, seedA);
  auto bob = TessarilKEx::New(s, p, seedB);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  return alice.Final() == bob.Final();
}

// The decision is about records, not just maps: at an agreeing size every
// exchange agrees whatever p in 0..s; elsewhere some exchange does not.
TEST(AgreeingSizes, PredictWhetherRecordsAgree) {
  for (const std::int64_t s : {0, 1, 4, 28, 124, 248, 256}) {
    ASSERT_TRUE(isAgreeingSize(s));
    for (const std::int64_t p : {std::int64_t{0}, std::int64_t{1}, s / 2, s})
      for (std::int64_t seed = 1; seed <= 8; ++seed)
        EXPECT_TRUE(recordsAgree(s, p, seed, seed + 1000)) << "s = " << s << ", p = " << p;
  }
  for (const std::int64_t s : {2, 3, 24, 100, 255}) {
    ASSERT_FALSE(isAgreeingSize(s));
    bool someDisagree = false;
    for (std::int64_t seed = 1; seed <= 16 && !someDisagree; ++seed)
      someDisagree = !recordsAgree(s, s / 4, seed, seed + 1000);
    EXPECT_TRUE(someDisagree) << "s = " << s;
  }
}

}  // namespace
}  // namespace tessarilkex
