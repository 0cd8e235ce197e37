// agreementRank and agreementProbability against the maps themselves, the
// records' draws counted exhaustively, and records drawn at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "agreement/agreement_reference.hpp"
#include "agreement/agreement_roots.hpp"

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

TEST(AgreementRank, KnownValuesAtEverySize) {
  struct Case {
    std::int64_t s, r;
  };
  constexpr std::int64_t mersenne19 = (std::int64_t{1} << 19) - 1;
  constexpr std::int64_t mersenne31 = (std::int64_t{1} << 31) - 1;
  const std::vector<Case> cases = {
      {INT64_MIN, 0},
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
      // -1 a power of 2 modulo t: n0 = 1, r = t, 2t - 1, 2^k (t - 1).
      {4097, 4097},
      {65537, 65537},
      {100, 96},
      {1000, 992},
      {2 * 65537, 2 * 65537 - 1},
      // t = 2^j - 1: B = 0 for odd j, 2 for even j.
      {mersenne19, (mersenne19 + 1) / 2},
      {2 * mersenne19, 1},
      {mersenne19 << 5, 0},
      {4095, 2049},
      {65535, 32769},
      {INT64_MAX, std::int64_t{1} << 62},
      // The twist: n0(5 (2^31 - 1)) = n0(2^31 - 1) + n0(5) - n0(1) = 2^31 - 1.
      {5 * mersenne31 * 8, 8 * (5 * mersenne31 - mersenne31)}};
  for (const Case& c : cases) EXPECT_EQ(agreementRank(c.s), c.r) << "s = " << c.s;
}

// The good roots counted (and their polynomial G built) by the closed forms,
// the twist and the relations, against the gcd of degree t: every odd t up to 3001 with the gcd
// kept for what nothing else decides, and sampled larger t. (roots_sweep compare checks every odd t
// up to 40001; docs/agreeing-sizes.md.)
TEST(GoodRoots, EveryMethodMatchesTheGcd) {
  int byMethod[5] = {};
  const auto check = [&](std::uint64_t t) {
    const roots::GoodRoots fast = roots::goodRoots(t, false);
    ++byMethod[static_cast<int>(fast.method)];
    const NTL::GF2X byGcd = roots::rootsWithPowerOne(t, t);
    EXPECT_EQ(fast.count, static_cast<std::uint64_t>(NTL::deg(byGcd)))
        << "t = " << t << ", method " << static_cast<int>(fast.method);
    // G itself, built by the method that decided the count.
    EXPECT_EQ(roots::goodRootPolynomial(t, false), byGcd)
        << "t = " << t << ", method " << static_cast<int>(fast.method);
  };
  for (std::uint64_t t = 1; t <= 3001; t += 2) check(t);
  std::uint64_t t = 100001;
  for (int i = 0; i < 8; ++i, t = (t * 7919 + 2 * 104729) % 200000 | 1) check(t + 100000);
  for (const std::uint64_t special : {7 * 73 * 127, 3 * 59 * 233, 5 * 31 * 601}) check(special);
  // Every method had its turn (the gcd only where nothing else decides).
  for (const roots::Method m : {roots::Method::mersenne, roots::Method::minusOne,
                                roots::Method::twist, roots::Method::frobenius})
    EXPECT_GT(byMethod[static_cast<int>(m)], 0) << "method " << static_cast<int>(m);
}

// A stop asked for ends the decision between its steps, for the count and
// for G (keyCandidates passes its own), with operation_canceled.
TEST(GoodRoots, StopBetweenSteps) {
  std::stop_source source;
  source.request_stop();
  for (const std::uint64_t t : {std::uint64_t{3 * 59 * 233}, std::uint64_t{100000019}}) {
    try {
      roots::goodRootPolynomial(t, false, source.get_token());
      ADD_FAILURE() << "not stopped at t = " << t;
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::operation_canceled) << "t = " << t;
    }
    EXPECT_THROW(roots::goodRoots(t, false, source.get_token()), std::system_error) << "t = " << t;
  }
}

// Where no method decides within the bounds, a refusal naming s and the
// divisor of t that stays undecided, at once (no gcd of degree t is tried
// beyond 2^26): a prime of 2^67 - 1 where 2 has index about 10^10, and a
// product of primes of 2^29 - 1 and 2^5075 - 1.
TEST(AgreementRank, RefusesWhatNoMethodDecidesNamingSAndWhy) {
  struct Case {
    std::int64_t s;
    std::string divisor;
  };
  for (const Case& c :
       {Case{761838257287, "761838257287"}, Case{761838257287LL * 5 * 4, "761838257287"},
        Case{4940867287, "4940867287"}}) {
    try {
      agreementRank(c.s);
      ADD_FAILURE() << "no error for s = " << c.s;
    } catch (const std::length_error& error) {
      const std::string what = error.what();
      EXPECT_EQ(what.rfind("agreementRank: s = " + std::to_string(c.s) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find("modulo its divisor " + c.divisor + " "), std::string::npos) << what;
    }
    EXPECT_THROW(agreementProbability(c.s), std::length_error);
    EXPECT_THROW(agreementLog2Probability(c.s), std::length_error);
    // The eavesdropper's space is refused at the same s, with the same
    // reason, before any value of s bits is asked for (which would not fit).
    const auto sameRefusal = [&](const auto& call, const char* name) {
      try {
        call();
        ADD_FAILURE() << name << ": no error for s = " << c.s;
      } catch (const std::length_error& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("agreementRank: s = " + std::to_string(c.s) + ": ", 0),
            0u)
            << name << ": " << error.what();
      }
    };
    for (const std::int64_t p : {std::int64_t{0}, std::int64_t{1}, c.s}) {
      sameRefusal([&] { unknownKeyBits(c.s, p); }, "unknownKeyBits");
      sameRefusal([&] { keyCandidates(1, 2, c.s, p); }, "keyCandidates");
      sameRefusal([&] { isKeyCandidate(0, 1, 2, c.s, p); }, "isKeyCandidate");
    }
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
      // P = 2^-r X with X - 1 <= 32 * 2^-2s, the bound of the trade-off.
      EXPECT_LE(p.mantissa - 1,
                std::ldexp(32.0, static_cast<int>(-2 * std::min<std::int64_t>(s, 500))))
          << "s = " << s;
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
