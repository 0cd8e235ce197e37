// Starts of the server that cannot get what its workers need: each ends with
// the "start workers" failure line and status 1 at once, or serves; none
// hangs or aborts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;

const std::regex kStartFailed(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} )"
                              R"((start workers|listen tcp :2000: socket): [a-z ]+\n)");

enum class Start { serving, failed };

// Waits for the started server to announce itself or to end. An end must come
// within a second, with status 1 and the failure line alone on standard error.
Start outcome(ChildProcess& server) {
  const auto started = Clock::now();
  const auto deadline = started + milliseconds(5000);
  while (Clock::now() < deadline) {
    if (server.out().find("Serving on port 2000\n") != std::string::npos) return Start::serving;
    if (const auto status = server.wait(milliseconds(10))) {
      EXPECT_LE(Clock::now() - started, milliseconds(1000)) << "the failed start took long";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
      EXPECT_TRUE(std::regex_match(server.err(), kStartFailed)) << server.err();
      EXPECT_EQ(server.out(), "");
      return Start::failed;
    }
  }
  ADD_FAILURE() << "the server neither served nor ended";
  return Start::failed;
}

void expectServes() {
  Socket peer = connectLoopback();
  ASSERT_TRUE(peer.valid());
  ASSERT_TRUE(sendAll(peer.fd(), "served\n"));
  EXPECT_EQ(receive(peer.fd(), 7), "served\n");
}

// A server that started either echoes, or, when the limit left it no
// descriptor for a connection (few CPUs mean few workers, so the start fits
// where it fails on more), keeps the client queued and reports the
// exhaustion as it does whenever descriptors run out, still running.
void expectServesOrReportsExhaustion(ChildProcess& server) {
  Socket peer = connectLoopback();
  ASSERT_TRUE(peer.valid());
  ASSERT_TRUE(sendAll(peer.fd(), "served\n"));
  const auto deadline = Clock::now() + milliseconds(5000);
  std::string echoed;
  while (Clock::now() < deadline) {
    echoed += receive(peer.fd(), 7 - echoed.size(), milliseconds(50));
    if (echoed == "served\n") return;
    if (server.err().find("accept4: too many open files") != std::string::npos) {
      EXPECT_TRUE(server.running()) << "the server ended";
      return;
    }
  }
  ADD_FAILURE() << "neither echoed nor reported the exhaustion; echoed \"" << echoed
                << "\", standard error: " << server.err();
}

// With these limits the start runs out of descriptors at every step of
// opening the listener and the workers' event queues; the last ones leave room.
TEST(ServerStart, FewDescriptorsEndTheStartCleanly) {
  std::size_t failed = 0;
  std::size_t served = 0;
  for (const unsigned long limit : {5ul, 6ul, 7ul, 8ul, 10ul, 12ul, 14ul, 16ul, 20ul, 24ul, 48ul}) {
    SCOPED_TRACE("open files " + std::to_string(limit));
    for (int run = 0; run < 20; ++run) {
      ChildProcess server({SERVER_PATH},
                          {.openFiles = limit, .openFilesSoft = std::nullopt, .cpus = 4});
      if (outcome(server) == Start::failed) {
        ++failed;
      } else {
        ++served;
        expectServesOrReportsExhaustion(server);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 0u);
  EXPECT_GT(served, 0u);
}

// On one CPU the start creates four threads: the writers of standard error
// and standard output, the reclaimer and the worker. A failure of any of them
// ends the start; the fifth is a renewal's, whose failure leaves the old
// generation serving.
TEST(ServerStart, FailedThreadCreationEndsTheStartOrIsSurvived) {
  for (int failAt = 1; failAt <= 6; ++failAt) {
    SCOPED_TRACE("thread creation " + std::to_string(failAt) + " fails");
    ChildProcess server({"/usr/bin/env", "LD_PRELOAD=" FAIL_THREAD_CREATE_PATH,
                         "FAIL_THREAD_CREATE_AT=" + std::to_string(failAt),
                         "ASAN_OPTIONS=verify_asan_link_order=0", SERVER_PATH},
                        {.openFiles = std::nullopt, .openFilesSoft = std::nullopt, .cpus = 1});
    const Start start = outcome(server);
    EXPECT_EQ(start, failAt <= 4 ? Start::failed : Start::serving);
    if (start == Start::failed) continue;
    // Two rounds of 20 at once, each drained: a renewal is tried after each.
    for (int round = 0; round < 2; ++round) {
      std::vector<Socket> open;
      for (int i = 0; i < 20; ++i) open.push_back(connectLoopback());
      for (Socket& peer : open) ASSERT_TRUE(peer.valid());
      open.clear();
      ASSERT_TRUE(server.waitForOutput("Client sent:", milliseconds(5000), 20 * (round + 1)));
      std::this_thread::sleep_for(milliseconds(1200));
    }
    expectServes();
    EXPECT_EQ(server.err(), "");
  }
}

}  // namespace
}  // namespace nettest
