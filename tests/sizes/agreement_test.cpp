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

// Odd sizes need no memory; even sizes past what a value can hold report it
// as an allocation failure instead of ending the process.
TEST(AgreeingSizes, HugeSizesAreAnsweredOrReportedAsOutOfMemory) {
  EXPECT_FALSE(isAgreeingSize(INT64_MAX));
  EXPECT_THROW(isAgreeingSize(INT64_MAX - 1), std::bad_alloc);
  EXPECT_THROW(isAgreeingSize((std::int64_t{1} << 36) + 2), std::bad_alloc);
}

// Two records made with the same sizes and clock readings `seedA`, `seedB`.
bool recordsAgree(std::int64_t s, std::int64_t p, std::int64_t seedA, std::int64_t seedB) {
  auto alice = TessarilKEx::New(s, p, seedA);
  auto bob = TessarilKEx::New(s, p, seedB);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  // fa is private; the last line of the text form shows it.
  const auto fa = [](const TessarilKEx& h) {
    const auto text = h.String();
    return text.substr(text.rfind('\n'));
  };
  return fa(alice) == fa(bob);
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
