// agreementRank and agreementProbability against the maps themselves, the
// records' draws counted exhaustively, and records drawn at random.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement_reference.hpp"

namespace tessarilkex {
namespace {

// r, and the ranks of L^s + 1 and S_s that the probability is made of, by
// dense elimination of the maps fscxRevolve makes.
TEST(AgreementRank, MatchesDenseEliminationOfTheMaps) {
  std::vector<std::int64_t> sizes;
  for (std::int64_t s = 2; s <= 300; ++s) sizes.push_back(s);
  for (const std::int64_t s : {341, 455, 511, 512, 728, 1020, 1022, 1023, 1025}) sizes.push_back(s);
  for (const std::int64_t s : sizes) {
    const reference::AgreementRanks ranks = reference::agreementRanks(s);
    const std::int64_t r = agreementRank(s);
    const bool lowTwos = s % 4 != 0;
    EXPECT_EQ(r, ranks.whole) << "s = " << s;
    EXPECT_EQ(r - (lowTwos ? 1 : 0), ranks.powerPlusOne) << "s = " << s;
    EXPECT_EQ(r - (s % 3 == 0 ? 2 : 0), ranks.sum) << "s = " << s;
  }
}

TEST(AgreementRank, KnownValuesAndTheSizesItAnswersAtOnce) {
  struct Case {
    std::int64_t s, r;
  };
  constexpr std::int64_t mersenne19 = (std::int64_t{1} << 19) - 1;
  const std::vector<Case> cases = {{INT64_MIN, 0},
                                   {0, 0},
                                   {1, 0},
                                   {2, 1},
                                   {14, 1},
                                   {62, 1},
                                   {254, 1},
                                   {6, 5},
                                   {30, 5},
                                   {126, 5},
                                   {7, 4},
                                   {12, 8},
                                   {60, 8},
                                   {4, 0},
                                   {28, 0},
                                   {4096, 0},
                                   // Odd parts 2^j - 1 with j odd, beyond the computed bound.
                                   {mersenne19, (mersenne19 + 1) / 2},
                                   {2 * mersenne19, 1},
                                   {mersenne19 << 5, 0},
                                   {INT64_MAX, std::int64_t{1} << 62}};
  for (const Case& c : cases) EXPECT_EQ(agreementRank(c.s), c.r) << "s = " << c.s;
  EXPECT_NO_THROW(agreementRank(std::int64_t{262143} << 3));  // 2^18 - 1, at the bound
}

TEST(AgreementRank, RefusesOddPartsBeyondItsBoundNamingIt) {
  for (const std::int64_t s : {std::int64_t{262147}, std::int64_t{262147} << 4, INT64_MAX - 1}) {
    try {
      agreementRank(s);
      ADD_FAILURE() << "no error for s = " << s;
    } catch (const std::length_error& error) {
      EXPECT_EQ(std::string(error.what()), "agreementRank: the odd part of s exceeds 262144");
    }
    EXPECT_THROW(agreementProbability(s), std::length_error);
  }
}

// s = 2 (2^j - 1), j odd: L^s = 1 and S_s sends every unit vector to all
// ones, so the two final values differ by parity(b_A ^ b_B) * (2^s - 1).
TEST(AgreementRank, AtTwiceAnOddMersenneSizeTheSumIsTheParity) {
  for (const std::int64_t s : {2, 14, 62, 254, 1022}) {
    const mpz_class allOnes = (mpz_class(1) << static_cast<mp_bitcnt_t>(s)) - 1;
    const auto passes = static_cast<std::uint64_t>(s);
    for (std::int64_t j = 0; j < s; ++j) {
      mpz_class e;
      mpz_setbit(e.get_mpz_t(), static_cast<mp_bitcnt_t>(j));
      EXPECT_EQ(fscxRevolve(e, 0, passes, s), e) << "s = " << s << ", j = " << j;
      EXPECT_EQ(fscxRevolve(0, e, passes, s), allOnes) << "s = " << s << ", j = " << j;
    }
  }
}

// Every pair of parties' draws at small s, each weighed by how many draws
// give it: agreement exactly when the final values, computed as FA does,
// are equal.
TEST(AgreementProbability, IsExactForTheRecordsDraws) {
  for (std::int64_t s = 2; s <= 4; ++s) {
    const std::int64_t draws = (std::int64_t{1} << s) - 1;  // 0 .. 2^s - 2
    const std::int64_t p = s / 2;
    const auto passes = static_cast<std::uint64_t>(p);
    const auto finalPasses = static_cast<std::uint64_t>(s - p);
    std::int64_t agreeing = 0;
    for (std::int64_t aA = 0; aA < draws; ++aA)
      for (std::int64_t bA = 0; bA < draws; ++bA)
        for (std::int64_t aB = 0; aB < draws; ++aB)
          for (std::int64_t bB = 0; bB < draws; ++bB) {
            const mpz_class dA = fscxRevolve(aA, bA, passes, s);
            const mpz_class dB = fscxRevolve(aB, bB, passes, s);
            const mpz_class faA = fscxRevolve(dB, bA, finalPasses, s) ^ aA;
            const mpz_class faB = fscxRevolve(dA, bB, finalPasses, s) ^ aB;
            agreeing += faA == faB ? 1 : 0;
          }
    const double exact = static_cast<double>(agreeing) / std::pow(static_cast<double>(draws), 4);
    EXPECT_NEAR(agreementProbability(s), exact, 1e-12) << "s = " << s;
  }
  EXPECT_NEAR(agreementProbability(2), 5.0 / 9.0, 1e-15);  // they differ when one b is 0
}

// Beyond that, the differences of the two draws (0 with weight N - 1, any
// other value with weight N - 2, N = 2^s) through the map T.
TEST(AgreementProbability, IsExactOverTheDifferencesOfDraws) {
  for (std::int64_t s = 5; s <= 9; ++s) {
    const std::int64_t n = std::int64_t{1} << s;
    const auto passes = static_cast<std::uint64_t>(s);
    double agreeing = 0;
    for (std::int64_t u = 0; u < n; ++u) {
      const mpz_class powerPart = fscxRevolve(u, 0, passes, s) ^ u;
      for (std::int64_t w = 0; w < n; ++w) {
        if (powerPart != fscxRevolve(0, w, passes, s)) continue;
        agreeing += static_cast<double>((u == 0 ? n - 1 : n - 2) * (w == 0 ? n - 1 : n - 2));
      }
    }
    const double exact = agreeing / std::pow(static_cast<double>(n - 1), 4);
    EXPECT_NEAR(agreementProbability(s) / exact, 1.0, 1e-12) << "s = " << s;
  }
}

// Records drawn as the demonstration draws them: the share that agrees is
// within four standard errors of the probability (fixed clock readings, so
// the run is the same every time).
TEST(AgreementProbability, MatchesRecordsDrawnAtRandom) {
  constexpr int kPairs = 4000;
  for (const std::int64_t s : {6, 14, 30, 62, 100}) {
    int agreeing = 0;
    for (std::int64_t i = 0; i < kPairs; ++i) {
      auto alice = TessarilKEx::New(s, s / 3, 1'000'003 * i + s);
      auto bob = TessarilKEx::New(s, s / 3, 7'000'001 * i + 13 * s + 5);
      bob.PeerD = alice.D();
      alice.PeerD = bob.D();
      alice.FA();
      bob.FA();
      agreeing += alice.Final() == bob.Final() ? 1 : 0;
    }
    const double expected = agreementProbability(s);
    const double error = std::sqrt(expected * (1 - expected) / kPairs);
    EXPECT_NEAR(static_cast<double>(agreeing) / kPairs, expected, 4 * error + 1e-9)
        << "s = " << s << ", " << agreeing << " of " << kPairs;
  }
}

// The exact form: the same value as the double where that does not
// underflow, 2^-r beyond, and a normalised mantissa everywhere.
TEST(AgreementLog2Probability, IsTheDoubleWhereItFitsAndExactBeyond) {
  for (std::int64_t s = -1; s <= 1200; ++s) {
    const Log2Probability p = agreementLog2Probability(s);
    ASSERT_GE(p.mantissa, 1.0) << "s = " << s;
    ASSERT_LT(p.mantissa, 2.0) << "s = " << s;
    if (s >= 2) {
      EXPECT_EQ(p.exponent, -agreementRank(s)) << "s = " << s;
    }
    const double value = std::ldexp(p.mantissa, static_cast<int>(p.exponent));
    EXPECT_EQ(value, agreementProbability(s)) << "s = " << s;
  }
  EXPECT_EQ(agreementLog2Probability(1).exponent, 0);
  EXPECT_EQ(agreementLog2Probability(2).mantissa, 10.0 / 9.0);  // 5/9 = 2^-1 * 10/9
  // The sizes where the double underflows.
  struct Case {
    std::int64_t s, exponent;
  };
  for (const Case c : {Case{4095, -2049}, Case{4097, -4097}, Case{65535, -32769},
                       Case{65537, -65537}, Case{255255, -254922}}) {
    const Log2Probability p = agreementLog2Probability(c.s);
    EXPECT_EQ(agreementProbability(c.s), 0.0) << "s = " << c.s;
    EXPECT_EQ(p.exponent, c.exponent) << "s = " << c.s;
    EXPECT_EQ(p.mantissa, 1.0) << "s = " << c.s;
    EXPECT_EQ(p.log2(), static_cast<double>(c.exponent)) << "s = " << c.s;
  }
}

}  // namespace
}  // namespace tessarilkex
