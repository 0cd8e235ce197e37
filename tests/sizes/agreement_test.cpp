#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement/agreement_reference.hpp"
#include "agreement/agreement_ring.hpp"
#include "sanitizer_build.hpp"

namespace tessarilkex {
namespace {

TEST(AgreeingSizes, AreExactlyTheKnownOnesFrom2To256) {
  std::vector<std::int64_t> agreeing;
  for (std::int64_t s = 2; s <= 256; ++s)
    if (isAgreeingSize(s)) agreeing.push_back(s);
  EXPECT_EQ(agreeing,
            (std::vector<std::int64_t>{4, 8, 16, 28, 32, 56, 64, 112, 124, 128, 224, 248, 256}));
}

// The closed form against the maps themselves (fscxRevolve on unit vectors)
// and against the ring computation, which share no code with it.
TEST(AgreeingSizes, ClosedFormMatchesTheMapsUpTo512) {
  for (std::int64_t s = 2; s <= 512; ++s) {
    EXPECT_EQ(isAgreeingSize(s), reference::isAgreeingSize(s)) << "s = " << s;
    EXPECT_EQ(revolvesToIdentity(s), reference::revolvesToIdentity(s)) << "s = " << s;
    EXPECT_EQ(ring::isAgreeingSize(s), reference::isAgreeingSize(s)) << "s = " << s;
  }
}

// Every s up to 10^6, L^s = 1 once per odd part as in tessaril-sizes -check-form;
// up to 2 * 10^5 under a sanitizer, which makes the products some fifty times
// slower (83 and 65 agreeing sizes there).
TEST(AgreeingSizes, ClosedFormMatchesTheRingComputationUpToAMillion) {
  const std::int64_t limit = tessaril::sanitizers::kShadowMemory ? 200'000 : 1'000'000;
  // Each odd part allocates and frees a few vectors; glibc would hand that
  // memory back to the kernel every time and take most of the run getting it
  // back (the program does the same).
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  ring::AgreeingScan scan(limit);
  int agreeing = 0;
  while (!scan.done()) {
    const bool agrees = scan.decideNext();
    agreeing += agrees ? 1 : 0;
    ASSERT_EQ(agrees, isAgreeingSize(scan.decided())) << "s = " << scan.decided();
  }
  EXPECT_EQ(agreeing, tessaril::sanitizers::kShadowMemory ? 65 : 83);
}

// L^s = 1 is decided per odd part; the ring answers it in the t-bit ring
// after shortcuts (3 | t, a prime factor), which must not change the answer.
// The sizes reach odd parts with prime factors above 64 and several words.
TEST(AgreeingSizes, IdentityPowerMatchesTheRingAtLargerOddParts) {
  for (const std::int64_t t : {511, 1023, 1015, 1021, 5 * 67, 7 * 73, 25 * 41, 8191, 32767, 131071})
    for (const int k : {1, 2, 5}) {
      const std::int64_t s = t << k;
      EXPECT_EQ(revolvesToIdentity(s), ring::revolvesToIdentity(s)) << "s = " << s;
      EXPECT_EQ(isAgreeingSize(s), ring::isAgreeingSize(s)) << "s = " << s;
    }
}

// A step of the proof: for every even s the sum vanishes exactly when
// (1 + x)·c_o does; every even s up to 4096, and up to 2^16 those with
// L^s = 1 (odd part 2^j - 1 with j odd), where both answers occur.
TEST(AgreeingSizes, SumVanishesExactlyWhenOnePlusXKillsTheOddTerms) {
  int vanishing = 0, not_vanishing = 0;
  for (std::int64_t s = 2; s <= 1 << 16; s += 2) {
    if (s > 4096 && !ring::revolvesToIdentity(s)) continue;
    const bool sum = ring::sumVanishes(s);
    ++(sum ? vanishing : not_vanishing);
    EXPECT_EQ(sum, ring::oddTermsVanishTimesOnePlusX(s)) << "s = " << s;
  }
  EXPECT_GT(vanishing, 50);
  EXPECT_GT(not_vanishing, 50);
}

// s <= 1: every value is 0, so both hold trivially; odd s >= 3 never; even s
// revolve for k >= 1 and agree for k >= 2, both up to the largest int64.
TEST(AgreeingSizes, SmallOddAndHugeSizesAreAnsweredAtOnce) {
  struct Case {
    std::int64_t s;
    bool revolves, agrees;
  };
  constexpr std::int64_t mersenne61 = (std::int64_t{1} << 61) - 1;
  const std::vector<Case> cases = {
      {INT64_MIN, true, true},
      {-1, true, true},
      {0, true, true},
      {1, true, true},
      {2, true, false},  // k = 1, t = 1
      {3, false, false},
      {4, true, true},
      {6, false, false},   // t = 3 = 2^2 - 1, j even
      {14, true, false},   // 2 * 7
      {28, true, true},    // 4 * 7
      {60, false, false},  // 4 * 15
      {mersenne61, false, false},
      {2 * mersenne61, true, false},
      {4 * mersenne61, true, true},
      {std::int64_t{1} << 62, true, true},
      {INT64_MAX, false, false},
      {INT64_MAX - 1, false, false},  // 2 * (2^62 - 1), j even
  };
  for (const Case& c : cases) {
    EXPECT_EQ(revolvesToIdentity(c.s), c.revolves) << "s = " << c.s;
    EXPECT_EQ(isAgreeingSize(c.s), c.agrees) << "s = " << c.s;
  }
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
