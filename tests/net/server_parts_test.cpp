// The server's parts that need no process: the backlog setting, the failure
// line, the memory policy and where a renewed worker starts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "backlog.hpp"
#include "failure_line.hpp"
#include "memory_policy.hpp"
#include "start_cpu.hpp"

namespace {

TEST(Backlog, SettingIsCappedOrFallsBack) {
  const struct {
    const char* text;
    int backlog;
  } cases[] = {
      {"4096\n", 4096},
      {"1", 1},
      {"  511  \n", 511},
      {"65535\n", 65535},
      {"65536\n", 65535},
      {"4294967296\n", 65535},
      {"99999999999999999999999\n", 65535},
      {"0\n", 128},
      {"-1\n", 128},
      {"+5\n", 128},
      {"12abc\n", 128},
      {"abc\n", 128},
      {"", 128},
      {"\n", 128},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessaril::server::backlogFromSetting(c.text), c.backlog) << '"' << c.text << '"';
  }
}

TEST(FailureLine, TextNamesOperationAddressCallAndReason) {
  EXPECT_EQ(tessaril::server::failureText("listen", ":2000", "bind", EADDRINUSE),
            "listen tcp :2000: bind: address already in use");
  EXPECT_EQ(tessaril::server::failureText("accept", "[::]:2000", "accept4", EMFILE),
            "accept tcp [::]:2000: accept4: too many open files");
  EXPECT_EQ(tessaril::server::errorDescription(100000), "error 100000");
}

TEST(FailureLine, PrefixIsLocalTimeWithLeadingZeros) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2019-03-04 05:06:07 UTC
  EXPECT_EQ(tessaril::server::failureLine(1551675967, "x"), "2019/03/04 05:06:07 x\n");
}

using tessaril::server::Reclaim;
using namespace std::chrono_literals;

TEST(MemoryPolicy, DecidesFromTheCountsAndTheTimeSinceTheLast) {
  const struct {
    std::size_t live, peak, renewalPeak;
    std::chrono::milliseconds sinceLast;
    Reclaim decision;
  } cases[] = {
      {5, 4, 16, 2s, Reclaim::none},  // above the peak: connections came back
      {4, 4, 16, 2s, Reclaim::none},  // at the peak
      {3, 8, 16, 2s, Reclaim::none},  // above a quarter of the peak
      {0, 0, 16, 2s, Reclaim::none},  // nothing ever ran since the last
      {2, 8, 16, 2s, Reclaim::trim},  // a quarter: some are left, so no renewal
      {1, 8, 16, 2s, Reclaim::trim},
      {2, 8, 16, 999ms, Reclaim::defer},   // too soon after the last
      {0, 20, 20, 999ms, Reclaim::defer},  // too soon, even for a renewal
      {0, 20, 20, 1s, Reclaim::renew},     // none left after a renewal peak
      {0, 20, 16, 1s, Reclaim::renew},     // the renewal peak at its least
      {0, 20, 15, 1s, Reclaim::trim},      // a renewal peak too small to renew for
      {0, 3, 40, 1s, Reclaim::renew},      // a small peak since the last trim, a big one before
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessaril::server::decide(c.live, c.peak, c.renewalPeak, c.sinceLast), c.decision)
        << "live " << c.live << ", peak " << c.peak << ", renewal peak " << c.renewalPeak << ", "
        << c.sinceLast.count() << " ms since the last";
  }
}

// The bookkeeping around decide(): the drain mark follows the peak, a trim
// starts a new period, a renewal a new generation's peak.
TEST(MemoryPolicy, TrimsAndRenewalsStartOver) {
  tessaril::server::MemoryPolicy memory;
  const auto start = tessaril::server::MemoryPolicy::Clock::now();
  EXPECT_EQ(memory.drainMark(), -1);
  for (std::size_t live = 1; live <= 20; ++live) memory.taken(live);
  EXPECT_EQ(memory.taken(7), std::nullopt);  // below the peak: the mark stays
  EXPECT_EQ(memory.drainMark(), 5);

  EXPECT_EQ(memory.review(4, start + 2s), Reclaim::trim);
  EXPECT_EQ(memory.drainMark(), 1);  // the peak is the live count now
  EXPECT_EQ(memory.nextReview(), start + 3s);
  EXPECT_EQ(memory.review(0, start + 2500ms), Reclaim::defer);
  EXPECT_EQ(memory.review(0, start + 3s), Reclaim::renew);  // the generation's peak was 20
  EXPECT_EQ(memory.drainMark(), -1);
  memory.renewed();

  for (std::size_t live = 1; live <= 8; ++live) memory.taken(live);
  EXPECT_EQ(memory.review(0, start + 5s), Reclaim::trim);  // a peak of 8: not worth a renewal
}

// A renewal keeps the CPU its predecessor last ran on, but never one another
// worker holds: the scheduler can leave two workers on one CPU, and copying
// both predecessors' CPUs would keep them there.
TEST(StartCpu, NeverAnotherWorkersCpu) {
  const std::vector<int> cpus{2, 3, 5, 7};
  const struct {
    int last, own;
    std::vector<int> taken;
    int cpu;
  } cases[] = {
      {5, 2, {3, 7, 2}, 5},      // where it last ran, held by none
      {3, 2, {3, 7, 5}, 2},      // last ran beside another worker: back to its own
      {3, 2, {3, 2, 7}, 5},      // its own taken too: the first free one
      {-1, 3, {2, 5, 7}, 3},     // never woke: its own
      {-1, -1, {2, 3}, 5},       // nothing known of it: the first free one
      {7, 2, {2, 3, 5, 7}, -1},  // every CPU held: the scheduler chooses
      {4, -1, {}, 4},            // CPUs unknown: where it last ran
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessaril::server::startCpu(c.last, c.own, cpus, c.taken), c.cpu)
        << "last " << c.last << ", own " << c.own;
  }
}

}  // namespace
