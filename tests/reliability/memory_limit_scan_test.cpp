// Tessaril and tessaril-eavesdrop under every address-space limit from the
// lowest at which the program starts to one at which its run completes, in
// steps of 1,000 KiB: each run completes as without a limit or ends with
// status 1 and the one out-of-memory line, never by a signal. The size is
// just under 2 MiB a value, where GMP's allocations once went unchecked and
// aborted the run at a third of these limits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "printout_text.hpp"
#include "run_program.hpp"
#include "sanitizers.hpp"

namespace {

using std::chrono::seconds;
using testsupport::ChildProcess;

constexpr bool kSanitized = testsupport::kShadowMemory;

// 2^24 - 64 bits: values of 2,097,144 bytes, one limb short of 2 MiB.
const std::vector<std::string> kSizes = {"-s", "16777152", "-p", "1000"};

constexpr unsigned long kStepKiB = 1000;
constexpr unsigned long kHighestKiB = 120000;

struct Outcome {
  int waitStatus = 0;
  std::string out, err;
};

Outcome runUnder(const std::string& path, const std::vector<std::string>& argv,
                 std::optional<unsigned long> limitKiB, const std::string& input = "/dev/null") {
  testsupport::ChildLimits limits;
  if (limitKiB) limits.addressSpace = *limitKiB * 1024;
  ChildProcess child(path, argv, limits, {.inputPath = input});
  const std::optional<int> status = child.wait(seconds(60));
  EXPECT_TRUE(status) << "no end within 60 s";
  return {status.value_or(-1), child.out(), child.err()};
}

bool exitedWith(const Outcome& o, int status) {
  return WIFEXITED(o.waitStatus) && WEXITSTATUS(o.waitStatus) == status;
}

// The lowest limit, in steps, at which the program starts at all and
// answers `argv` (a help request) as it does with no limit: below it the
// dynamic loader cannot map the program's libraries.
unsigned long lowestStartingLimit(const std::string& path, const std::vector<std::string>& argv,
                                  const std::string& input) {
  const Outcome free = runUnder(path, argv, std::nullopt, input);
  for (unsigned long kib = 2000; kib < kHighestKiB; kib += kStepKiB) {
    const Outcome o = runUnder(path, argv, kib, input);
    if (o.waitStatus == free.waitStatus && o.err == free.err) return kib;
  }
  ADD_FAILURE() << "does not start below " << kHighestKiB << " KiB";
  return kHighestKiB;
}

// Runs argv at each limit from the lowest starting one up, until `completes`
// accepts three runs in a row, and checks every other run ended with status
// 1 and exactly `outOfMemory` on standard error.
template <class Completes>
void scan(const std::string& path, const std::vector<std::string>& argv,
          const std::vector<std::string>& helpArgv, const std::string& outOfMemory,
          Completes completes, const std::string& input = "/dev/null") {
  int inARow = 0;
  unsigned long kib = lowestStartingLimit(path, helpArgv, input);
  for (; kib <= kHighestKiB && inARow < 3; kib += kStepKiB) {
    const Outcome o = runUnder(path, argv, kib, input);
    ASSERT_TRUE(WIFEXITED(o.waitStatus))
        << kib << " KiB: " << testsupport::statusText(o.waitStatus) << "; stderr: " << o.err;
    if (completes(o)) {
      ++inARow;
      continue;
    }
    inARow = 0;
    EXPECT_TRUE(exitedWith(o, 1)) << kib << " KiB: " << testsupport::statusText(o.waitStatus);
    EXPECT_EQ(o.err, outOfMemory) << kib << " KiB";
  }
  EXPECT_EQ(inARow, 3) << "no run completed up to " << kHighestKiB << " KiB";
}

TEST(MemoryLimitScan, TessarilCompletesOrReportsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  std::vector<std::string> argv = {"Tessaril"};
  argv.insert(argv.end(), kSizes.begin(), kSizes.end());
  scan(TESSARIL_PATH, argv, {"Tessaril", "-h"}, "Tessaril: out of memory\n", [](const Outcome& o) {
    return exitedWith(o, 0) && o.err.empty() &&
           tessaril::printout::splitPrintout(o.out).printout.has_value();
  });
}

TEST(MemoryLimitScan, EavesdropperCompletesOrReportsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  std::vector<std::string> tessaril = {"Tessaril"};
  tessaril.insert(tessaril.end(), kSizes.begin(), kSizes.end());
  const Outcome made = runUnder(TESSARIL_PATH, tessaril, std::nullopt);
  ASSERT_TRUE(exitedWith(made, 0)) << made.err;
  // One name per test process: suites of other builds may run this test at the same time.
  const std::string path =
      testing::TempDir() + "memory-limit-scan-printout." + std::to_string(::getpid());
  std::ofstream(path) << made.out;
  // Without a limit: status 1 and its line, for 2^24 - 64 is not an
  // agreeing size; a limited run that completes says the same.
  const Outcome free =
      runUnder(TESSARIL_EAVESDROP_PATH, {"tessaril-eavesdrop"}, std::nullopt, path);
  ASSERT_TRUE(free.out.starts_with("fa:")) << free.err;
  scan(
      TESSARIL_EAVESDROP_PATH, {"tessaril-eavesdrop"}, {"tessaril-eavesdrop", "-h"},
      "tessaril-eavesdrop: out of memory\n",
      [&](const Outcome& o) {
        return o.waitStatus == free.waitStatus && o.out == free.out && o.err == free.err;
      },
      path);
  std::remove(path.c_str());
}

}  // namespace
