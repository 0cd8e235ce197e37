// keyCandidates against the maps a record is made of (fscxRevolve on unit
// vectors, dense elimination) and against the final values of real records.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <random>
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
#include "agreement/gf2x_values.hpp"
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
  const std::int64_t largest = tessaril::sanitizers::kShadowMemory ? 150 : 300;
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
TEST(KeyCandidates, TinySizesAreKnown) {
  for (const std::int64_t s : {1, 0, -4})
    for (const std::int64_t p : {-3, 0, 1, 5}) {
      const KeyCandidates candidates = keyCandidates(6, 7, s, p);
      EXPECT_TRUE(candidates.basis.empty());
      EXPECT_EQ(candidates.offset, fscxRevolve(7, 0, s > p ? std::uint64_t(s - p) : 0, s))
          << "s = " << s << ", p = " << p;
      EXPECT_EQ(unknownKeyBits(s, p), 0);
      EXPECT_TRUE(isKeyCandidate(candidates.offset, 6, 7, s, p));
      EXPECT_FALSE(isKeyCandidate(candidates.offset + 1, 6, 7, s, p));
    }
}

// The count without the space, against the space, at every kind of size
// (odd, 2 mod 4, 4 mod 8 and higher powers of 2, multiples of 3 or not,
// powers of 2) and every kind of p: before the start, 0, inside, at s, past
// it, and at the ends of the 64-bit range.
TEST(UnknownKeyBits, AreTheDimensionOfTheSpace) {
  constexpr std::int64_t kMin = INT64_MIN, kMax = INT64_MAX;
  std::vector<std::int64_t> sizes;
  for (std::int64_t s = 2; s <= 70; ++s) sizes.push_back(s);
  sizes.insert(sizes.end(), {96, 100, 105, 128, 189, 192, 255, 256, 320, 384, 448});
  for (const std::int64_t s : sizes)
    for (const std::int64_t p :
         {kMin, kMin + 1, -s - 1, std::int64_t{-2}, std::int64_t{-1}, std::int64_t{0},
          std::int64_t{1}, s / 2, s, s + 1, s + 2, 2 * s, 2 * s + 1, 3 * s + 7, kMax - 1, kMax})
      EXPECT_EQ(unknownKeyBits(s, p),
                static_cast<std::int64_t>(keyCandidates(3, 5, s, p).basis.size()))
          << "s = " << s << ", p = " << p;
}

TEST(UnknownKeyBits, FollowTheRankAtEverySizeAndRefuseWhatTheyCannotDecide) {
  for (const std::int64_t s : {std::int64_t{1} << 40, ((std::int64_t{1} << 31) - 1) << 20})
    EXPECT_EQ(unknownKeyBits(s, 1), agreementRank(s)) << "s = " << s;
  EXPECT_EQ(unknownKeyBits(4194300, 1), 8);
  EXPECT_EQ(unknownKeyBits(4194300, 0), 6);
  const std::int64_t threeTimes = 3 * (std::int64_t{1} << 40);
  EXPECT_EQ(unknownKeyBits(threeTimes, 0), agreementRank(threeTimes) - 2);
  try {
    unknownKeyBits((std::int64_t{1} << 27) + 1, -1);
    ADD_FAILURE() << "no error";
  } catch (const std::length_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "unknownKeyBits: s = 134217729: the odd part 134217729 exceeds 67108864, the largest "
              "gcd computed, for p outside 0..s");
  }
}

// Membership without a basis against membership in the basis: the offset
// plus combinations of the basis are in, those plus a value outside the
// span are not, values of s bits or more never.
TEST(IsKeyCandidate, AnswersAsTheSpace) {
  std::mt19937_64 random(7);
  for (const std::int64_t s : {2, 6, 12, 14, 15, 21, 24, 30, 45, 60, 63, 100, 105, 128, 255})
    for (const std::int64_t p :
         {std::int64_t{-3}, std::int64_t{0}, std::int64_t{1}, s / 2, s, s + 1, 2 * s + 3}) {
      const mpz_class dOwn(
          static_cast<unsigned long>(random() >> (64 - std::min<std::int64_t>(s, 63))));
      const mpz_class dPeer(
          static_cast<unsigned long>(random() >> (64 - std::min<std::int64_t>(s, 63))));
      const KeyCandidates candidates = keyCandidates(dOwn, dPeer, s, p);
      const mpz_class top = mpz_class(1) << static_cast<mp_bitcnt_t>(s);
      for (int trial = 0; trial < 6; ++trial) {
        mpz_class v = candidates.offset;
        for (const mpz_class& b : candidates.basis)
          if (random() & 1) v ^= b;
        EXPECT_TRUE(isKeyCandidate(v, dOwn, dPeer, s, p)) << "s = " << s << ", p = " << p;
        EXPECT_FALSE(isKeyCandidate(v + top, dOwn, dPeer, s, p));
        mpz_class other(static_cast<unsigned long>(random()));
        for (int w = 1; w * 64 < s; ++w)
          other = (other << 64) + static_cast<unsigned long>(random());
        other %= top;
        EXPECT_EQ(isKeyCandidate(v ^ other, dOwn, dPeer, s, p),
                  reference::inSpan(candidates.basis, other))
            << "s = " << s << ", p = " << p;
      }
      // For even s and p in 0..s the space is a cyclic code, and the
      // generator, where there is one, is its first basis vector.
      if (s % 2 == 0 && p >= 0 && p <= s && !candidates.basis.empty()) {
        EXPECT_NE(candidates.generator, 0) << "s = " << s << ", p = " << p;
      }
      if (candidates.generator != 0) {
        EXPECT_EQ(candidates.generator, candidates.basis.front()) << "s = " << s << ", p = " << p;
      }
    }
}

// Membership where the basis would not fit: s = 3 * 2^21 has r = 2^22, a
// basis of terabytes, and a code of x^(2^21) + 1 (t = 3 has the good root 1
// alone).
TEST(IsKeyCandidate, AnswersWhereNoBasisFits) {
  const std::int64_t s = 3 * (std::int64_t{1} << 21);
  const mpz_class dA("123456789abcdef", 16), dB("fedcba987654321", 16);
  EXPECT_THROW(keyCandidates(dA, dB, s, 5), std::bad_alloc);
  const mpz_class offset = eavesdrop(dA, dB, s, 5);
  const mpz_class generator = (mpz_class(1) << (1 << 21)) + 1;
  EXPECT_TRUE(isKeyCandidate(offset, dA, dB, s, 5));
  EXPECT_TRUE(isKeyCandidate(offset ^ (generator << 12345), dA, dB, s, 5));
  EXPECT_FALSE(isKeyCandidate(offset ^ 1, dA, dB, s, 5));
  EXPECT_FALSE(isKeyCandidate(offset ^ (generator << 1) ^ generator ^ 2, dA, dB, s, 5));
}

// Odd parts whose good roots no closed form gives, past the gcd of the
// space's own earlier bound (t = 4194337 > 2^22, a relation of Lemma F) and
// past the largest gcd of degree t (t = 100000019 > 2^26, the twist), with
// n0 = 7 each: the space at s = 2t is the multiples of G^2 / (x + 1). G is
// checked for what it is (its roots are t-th roots of unity z with
// m(z)^t = 1, as many as the rank says; the gcd itself where it is cheap),
// then membership follows it.
TEST(IsKeyCandidate, AnswersAtOddPartsOnlyTheStructureDecides) {
  const mpz_class dA("123456789abcdef", 16), dB("fedcba987654321", 16);
  for (const std::uint64_t t : {std::uint64_t{4194337}, std::uint64_t{100000019}}) {
    const auto s = static_cast<std::int64_t>(2 * t);
    const NTL::GF2X g = roots::goodRootPolynomial(t);
    EXPECT_EQ(static_cast<std::int64_t>(2 * (t - static_cast<std::uint64_t>(NTL::deg(g))) + 1),
              agreementRank(s));
    const NTL::GF2XModulus modulus(g);
    NTL::GF2X trinomial;
    for (long i = 0; i < 3; ++i) NTL::SetCoeff(trinomial, i);
    const NTL::GF2X xToTheT = NTL::PowerXMod(static_cast<long>(t), modulus);
    EXPECT_TRUE(NTL::IsOne(xToTheT)) << "t = " << t;
    EXPECT_EQ(NTL::PowerMod(trinomial % modulus, static_cast<long>(t), modulus), xToTheT)
        << "t = " << t;
    if (t < roots::kLargestGcdDegree) {
      EXPECT_EQ(g, roots::rootsWithPowerOne(t, t));
    }
    const mpz_class generator = gf2x::toValue(NTL::sqr(g) / (NTL::GF2X(1, 1) + 1));
    const mpz_class offset = eavesdrop(dA, dB, s, 5);
    EXPECT_TRUE(isKeyCandidate(offset, dA, dB, s, 5)) << "t = " << t;
    EXPECT_TRUE(isKeyCandidate(offset ^ (generator << 12345), dA, dB, s, 5)) << "t = " << t;
    EXPECT_FALSE(isKeyCandidate(offset ^ 1, dA, dB, s, 5)) << "t = " << t;
  }
}

// Beyond the sizes the elimination handles in a second: the count, and the
// parties' values in the space.
TEST(KeyCandidates, AtLargeSizes) {
  for (const std::int64_t s : {16385, 20000}) {
    const KeyCandidates candidates = keyCandidates(1, 2, s, 1);
    EXPECT_EQ(static_cast<std::int64_t>(candidates.basis.size()), agreementRank(s));
  }
  expectBothPartiesHeld(20000, 7000, 1);
  expectBothPartiesHeld(4194300, 1000, 1);
}

// Sizes whose space cannot be had: refused at once, by std::bad_alloc
// (it does not fit) or std::length_error (no gcd of that degree), never
// after a long computation.
TEST(KeyCandidates, RefuseWhatCannotBeHad) {
  const std::int64_t huge = 3 * (std::int64_t{1} << 40), largeOddPart = (std::int64_t{1} << 27) + 1;
  struct Call {
    std::int64_t s, p;
  };
  for (const Call call : {Call{huge, 1}, Call{huge, 0}, Call{huge, -1}, Call{huge, huge + 1},
                          Call{4 * largeOddPart, 1}, Call{4 * largeOddPart, -1}, Call{INT64_MAX, 1},
                          Call{INT64_MAX, INT64_MIN}}) {
    try {
      keyCandidates(1, 2, call.s, call.p);
      ADD_FAILURE() << "s = " << call.s << ", p = " << call.p << " returned";
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error& error) {
      EXPECT_NE(std::string(error.what()).find("exceeds"), std::string::npos) << error.what();
    }
  }
}

// A stop asked for ends the call with operation_canceled, on each path.
TEST(KeyCandidates, StopWhenAsked) {
  for (const std::int64_t p :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{-5}, std::int64_t{20001}}) {
    std::stop_source source;
    source.request_stop();
    try {
      keyCandidates(1, 2, 20000, p, source.get_token());
      ADD_FAILURE() << "not stopped at p = " << p;
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::operation_canceled);
    }
  }
}

// The address space the process has mapped now, in bytes.
rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Under an address-space limit, in a child process: the call returns or
// throws std::bad_alloc, and never ends the process. The limits are so many
// MiB above what the process (and so the child) has mapped already.
TEST(KeyCandidates, RunningOutOfMemoryThrows) {
  if (tessaril::sanitizers::kShadowMemory)
    GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  struct Call {
    std::int64_t s, p;
  };
  // Codes (16384 and 16385, 12000 and -3, 20000 and 1, 4194300 and 9) and
  // the dense elimination over all of s (16384 and 24576, 8192 and -4096: the
  // piece of z = 1 is everything), the latter densely about where they
  // start to fit.
  struct Scan {
    Call call;
    int fromMiB, toMiB, stepMiB;
  };
  const rlim_t mapped = mappedBytes();
  for (const Scan scan : {Scan{{16384, 16385}, 0, 160, 8}, Scan{{12000, -3}, 0, 160, 8},
                          Scan{{20000, 1}, 0, 160, 8}, Scan{{4194300, 9}, 0, 160, 8},
                          Scan{{16384, 24576}, 0, 120, 2}, Scan{{8192, -4096}, 0, 60, 1}})
    for (int mib = scan.fromMiB; mib <= scan.toMiB; mib += scan.stepMiB) {
      const Call call = scan.call;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const rlim_t bytes = mapped + (static_cast<rlim_t>(mib) << 20);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
          keyCandidates(12345, 678, call.s, call.p);
          _exit(0);
        } catch (const std::bad_alloc&) {
          _exit(1);
        } catch (...) {
          _exit(2);
        }
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1)
          << "s = " << call.s << ", p = " << call.p << " at " << mib << " MiB: "
          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                  : "status " + std::to_string(WEXITSTATUS(status)));
      // The scan reaches a limit where the call completes.
      if (mib + scan.stepMiB > scan.toMiB) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "s = " << call.s << ", p = " << call.p << " still short at " << mib << " MiB";
      }
    }
}

}  // namespace
}  // namespace tessarilkex
