// Sizes too large for GMP and sizes too large for the memory at hand: every
// public call either returns or throws std::bad_alloc, and never ends the
// process. Each call runs in a child process of its own (huge-sizes-call)
// under an address-space limit, so an abort shows up as a failed row.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

constexpr bool kSanitized = testsupport::kShadowMemory;

struct Case {
  const char* call;
  std::int64_t s;
  const char* limit;  // as huge-sizes-call takes it
  const char* outcome;
};

constexpr std::int64_t k2To(int n) {
  return std::int64_t{1} << n;
}
constexpr std::int64_t kMax = INT64_MAX;

constexpr const char* kThrows = "threw std::bad_alloc\n";
constexpr const char* kReturns = "returned\n";

std::string describe(const Case& c) {
  return std::string(c.call) + " at s = " + std::to_string(c.s) + ", limit " + c.limit;
}

void expectOutcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto run =
        testsupport::runProgram(HUGE_SIZES_CALL_PATH, "huge-sizes-call",
                                {c.call, std::to_string(c.s), c.limit}, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 0) << describe(c) << " did not exit normally; stderr: " << run.err;
    EXPECT_EQ(run.out, c.outcome) << describe(c);
    EXPECT_EQ(run.err, "") << describe(c);
  }
}

// Past what a GMP value can hold at all (2^31 limbs): refused before any
// memory is asked for, so no limit is needed to keep the runs cheap.
TEST(HugeSizes, BeyondWhatGmpCanHoldThrow) {
  std::vector<Case> cases;
  for (const char* call : {"New", "fscx", "fscxRevolve", "eavesdrop"})
    for (const std::int64_t s : {k2To(37), k2To(40), kMax})
      cases.push_back({call, s, "none", kThrows});
  // The agreeing sizes come from their closed form, without a value.
  for (const std::int64_t s : {k2To(37), kMax - 1, kMax})
    cases.push_back({"isAgreeingSize", s, "none", kReturns});
  expectOutcomes(cases);
}

// Sizes GMP can hold but this process may not: the values of one call need
// more than the limit, in all or in GMP's share after the call's own buffers.
TEST(HugeSizes, BeyondTheMemoryLimitThrow) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  std::vector<Case> cases;
  for (const char* call : {"New", "fscxRevolve", "eavesdrop"}) {
    cases.push_back({call, k2To(31), "300M", kThrows});
    cases.push_back({call, k2To(31), "700M", kThrows});
    cases.push_back({call, k2To(36), "8192M", kThrows});
  }
  // fscx makes one value, its result (256 MiB at 2^31 bits).
  cases.push_back({"fscx", k2To(31), "200M", kThrows});
  cases.push_back({"fscx", k2To(36), "8192M", kThrows});
  // Records of 2^26 bits made first; then room for two of FA's four values
  // of 8 MiB, and no room for the text.
  cases.push_back({"FA", k2To(26), "+16M", kThrows});
  cases.push_back({"String", k2To(26), "+16M", kThrows});
  expectOutcomes(cases);
}

// The checks refuse only what does not fit: the same calls at sizes whose
// values do fit the limit complete.
TEST(HugeSizes, SizesThatFitTheLimitComplete) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  std::vector<Case> cases;
  for (const char* call : {"New", "fscx", "fscxRevolve", "isAgreeingSize", "eavesdrop"})
    cases.push_back({call, k2To(24), "300M", kReturns});
  cases.push_back({"fscx", k2To(31), "300M", kReturns});
  cases.push_back({"FA", k2To(24), "+64M", kReturns});
  cases.push_back({"String", k2To(24), "+64M", kReturns});
  expectOutcomes(cases);
}

}  // namespace
