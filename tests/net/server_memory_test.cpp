// The server short of memory: a connection that cannot be had costs that
// connection alone, and the serving goes on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "loopback.hpp"
#include "sanitizers.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;

// 3000 connections that each send a piece and read nothing, against a server
// on 2 CPUs in 100 MB of address space: their buffers and hand-overs exhaust
// the heap part-way. Afterwards the server still runs and echoes a probe.
TEST(ServerMemory, SurvivesABurstUnderALowAddressSpaceLimit) {
  if (testsupport::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more";
  constexpr int kBurst = 3000;
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max < kBurst + 100) GTEST_SKIP() << "needs " << kBurst + 100 << " descriptors";
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

  auto server = startServer({.cpus = 2, .addressSpace = 100'000UL * 1024});
  ASSERT_NE(server, nullptr) << "did not start under the limit";
  {
    std::vector<Socket> burst;
    const std::string piece = pattern(1000, 1);
    const auto deadline = Clock::now() + milliseconds(20000);
    while (burst.size() < kBurst && Clock::now() < deadline) {
      Socket peer = connectLoopback(false, milliseconds(1000));
      if (!peer.valid()) break;
      sendAll(peer.fd(), piece, milliseconds(100));
      burst.push_back(std::move(peer));
    }
    // Held open until the server has taken every one, or has ended.
    const auto taken = Clock::now() + milliseconds(10000);
    while (countOf(server->out(), "Accepted client\n") < burst.size() && Clock::now() < taken &&
           !server->wait(milliseconds(50)).has_value()) {
    }
    ASSERT_TRUE(server->running()) << server->err();
    EXPECT_EQ(countOf(server->out(), "Accepted client\n"), burst.size()) << server->err();
  }
  // The burst has closed; the server takes a probe at once and echoes it.
  EXPECT_EQ(probeEcho("probe\n", milliseconds(3000)), "probe\n");
  EXPECT_TRUE(server->running()) << server->err();
}

}  // namespace
}  // namespace nettest
