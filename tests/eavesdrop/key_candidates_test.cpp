// keyCandidates against the maps a record is made of (fscxRevolve on unit
// vectors, dense elimination) and against the final values of real records.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement_reference.hpp"
#include "sanitizer_build.hpp"

namespace tessarilkex {
namespace {

// fa lies in offset ^ span(basis).
bool holds(const KeyCandidates& candidates, const mpz_class& fa) {
  return reference::inSpan(candidates.basis, fa ^ candidates.offset);
}

// Both parties of exchanges at s and p: each one's fa lies in the space
// given its own d and the peer's.
void expectBothPartiesHeld(std::int64_t s, std::int64_t p, int exchanges) {
  for (std::int64_t i = 0; i < exchanges; ++i) {
    auto alice = TessarilKEx::New(s, p, 104'729 * i + s * 31 + p);
    auto bob = TessarilKEx::New(s, p, 1'299'709 * i + s * 17 + p + 1);
    bob.PeerD = alice.D();
    alice.PeerD = bob.D();
    alice.FA();
    bob.FA();
    EXPECT_TRUE(holds(keyCandidates(alice.D(), bob.D(), s, p), *alice.Final()))
        << "s = " << s << ", p = " << p << ", exchange " << i;
    EXPECT_TRUE(holds(keyCandidates(bob.D(), alice.D(), s, p), *bob.Final()))
        << "s = " << s << ", p = " << p << ", exchange " << i;
  }
}

// The basis spans exactly F(ker D), the part of fa that d leaves unknown,
// with independent vectors.
void expectSmallestSpace(std::int64_t s, std::int64_t p) {
  const KeyCandidates candidates = keyCandidates(1, 2, s, p);
  const std::vector<mpz_class> unknown = reference::unknownPart(reference::exchangeMaps(s, p));
  ASSERT_EQ(candidates.basis.size(), unknown.size()) << "s = " << s << ", p = " << p;
  EXPECT_EQ(reference::rankOf(candidates.basis), static_cast<std::int64_t>(unknown.size()));
  std::vector<mpz_class> both = unknown;
  both.insert(both.end(), candidates.basis.begin(), candidates.basis.end());
  EXPECT_EQ(reference::rankOf(both), static_cast<std::int64_t>(unknown.size()))
      << "s = " << s << ", p = " << p << ": not within the unknown part";
  for (const mpz_class& v : candidates.basis)
    EXPECT_LT(v, mpz_class(1) << static_cast<mp_bitcnt_t>(s));
}

// Every s up to 300; up to 150 under a sanitizer, where the elimination is
// many times slower.
TEST(KeyCandidates, SpanExactlyWhatThePublicValueLeavesUnknown) {
  const std::int64_t largest = sanitizers::kShadowMemory ? 150 : 300;
  for (std::int64_t s = 2; s <= largest; ++s) {
    std::vector<std::int64_t> publicSizes{0, 1, s / 3, s};
    if (s <= 24)
      for (std::int64_t p = -2; p <= s + 2; ++p) publicSizes.push_back(p);
    else if (s <= 80)
      publicSizes.insert(publicSizes.end(), {-5, s + 1, 3 * s + 7});
    for (const std::int64_t p : publicSizes) expectSmallestSpace(s, p);
  }
  for (const std::int64_t s : {511, 513, 768})
    for (const std::int64_t p : {std::int64_t{0}, std::int64_t{1}, s / 2})
      expectSmallestSpace(s, p);
}

// Where the parties agree and where they do not: 2 and 14 (half the draws),
// 6 (a few), 24, 100 and 255 (nearly none), with p at both ends and beyond.
TEST(KeyCandidates, HoldBothPartiesFinalValues) {
  for (const std::int64_t s : {2, 3, 6, 14, 24, 30, 100, 255, 300})
    for (const std::int64_t p :
         {std::int64_t{0}, std::int64_t{1}, s / 4, s - 1, s, std::int64_t{-7}, s + 3})
      expectBothPartiesHeld(s, p, 12);
  expectBothPartiesHeld(1000, 250, 3);
  expectBothPartiesHeld(4095, 1000, 1);
}

// The dimension is the rank, whatever 1 <= p <= s, and for p = 0 two less
// when 3 divides s.
TEST(KeyCandidates, LeaveAgreementRankBitsUnknown) {
  for (const std::int64_t s : {6, 12, 14, 30, 100, 255, 1000})
    for (const std::int64_t p : {std::int64_t{1}, s / 2, s}) {
      EXPECT_EQ(static_cast<std::int64_t>(keyCandidates(5, 9, s, p).basis.size()), agreementRank(s))
          << "s = " << s << ", p = " << p;
      EXPECT_EQ(static_cast<std::int64_t>(keyCandidates(5, 9, s, 0).basis.size()),
                agreementRank(s) - (s % 3 == 0 ? 2 : 0))
          << "s = " << s;
    }
}

// At the agreeing sizes the eavesdropper knows the key, at every size.
TEST(KeyCandidates, AtAgreeingSizesAreTheEavesdroppedValue) {
  std::mt19937_64 random(20261220);
  const mpz_class dA("1f3a5c0ffee", 16), dB("2b0c7deadbeef", 16);
  for (const std::int64_t s : std::vector<std::int64_t>{4, 28, 124, 4096, std::int64_t{1} << 20}) {
    const std::int64_t p = std::uniform_int_distribution<std::int64_t>(0, s)(random);
    for (const std::int64_t q : {std::int64_t{0}, p, s}) {
      const KeyCandidates candidates = keyCandidates(dA, dB, s, q);
      EXPECT_TRUE(candidates.basis.empty()) << "s = " << s;
      EXPECT_EQ(candidates.offset, eavesdrop(dA, dB, s, q)) << "s = " << s << ", p = " << q;
    }
  }
}

// s <= 1: every secret is 0, so the final value is known from dPeer alone.
TEST(KeyCandidates, TinySizesAreKnownAndLargeOnesRefused) {
  for (const std::int64_t s : {1, 0, -4})
    for (const std::int64_t p : {-3, 0, 1, 5}) {
      const KeyCandidates candidates = keyCandidates(6, 7, s, p);
      EXPECT_TRUE(candidates.basis.empty());
      EXPECT_EQ(candidates.offset, fscxRevolve(7, 0, s > p ? std::uint64_t(s - p) : 0, s))
          << "s = " << s << ", p = " << p;
    }
  for (const std::int64_t p : {std::int64_t{1}, std::int64_t{-1}, std::int64_t{20000}}) {
    try {
      keyCandidates(1, 2, 16385, p);
      ADD_FAILURE() << "no error at p = " << p;
    } catch (const std::length_error& error) {
      EXPECT_EQ(std::string(error.what()), "keyCandidates: s exceeds 16384");
    }
  }
}

}  // namespace
}  // namespace tessarilkex
