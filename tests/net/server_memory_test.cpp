// The server short of memory: a connection that cannot be had costs that
// connection alone, and the serving goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "loopback.hpp"
#include "sanitizers.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBurst = 3000;

// Room for kBurst connections of the test's own, or a reason to skip.
std::string raiseDescriptorLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return "no descriptor limit to read";
  if (files.rlim_max < kBurst + 100)
    return "needs " + std::to_string(kBurst + 100) + " descriptors";
  files.rlim_cur = files.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0 ? "" : "cannot raise the descriptor limit";
}

// How the burst treats the server.
enum class Load {
  pieceUnread,  // each connection sends 1 KB and reads nothing
  floodUnread,  // each sends as much as the kernel takes, up to 1 MB, and reads nothing
  bulk,         // echo-load --bulk: every connection writes and reads 64 KiB blocks at once
};

struct Case {
  Load load;
  unsigned long limitKiB;  // the server's address-space limit
};

// The unread flood and the bulk load at each limit from 60,000 to 150,000
// KiB, where the earlier server's failures lay; the 1 KB burst at one.
std::vector<Case> allCases() {
  std::vector<Case> cases{{Load::pieceUnread, 100'000}};
  for (const Load load : {Load::floodUnread, Load::bulk}) {
    for (const unsigned long limit : {60'000, 80'000, 100'000, 120'000, 150'000}) {
      cases.push_back({load, limit});
    }
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << "load " << static_cast<int>(c.load) << " under " << c.limitKiB << " KiB";
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  static constexpr const char* kNames[] = {"PieceUnread", "FloodUnread", "Bulk"};
  return kNames[static_cast<int>(info.param.load)] + std::to_string(info.param.limitKiB) + "KiB";
}

// Sends up to `most` bytes without waiting: as much as the kernel takes now.
void sendWhatFits(int fd, std::size_t most) {
  static const std::string block = pattern(65536, 7);
  for (std::size_t sent = 0; sent < most;) {
    const ssize_t n =
        ::send(fd, block.data(), std::min(block.size(), most - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Connections that send and never read, held open until the server has
// taken every one (or has ended); the server must have accepted them all.
void unreadBurst(ChildProcess& server, std::size_t bytesEach) {
  std::vector<Socket> burst;
  const std::string piece = pattern(1000, 1);
  const auto deadline = Clock::now() + milliseconds(20000);
  while (burst.size() < kBurst && Clock::now() < deadline) {
    Socket peer = connectLoopback(false, milliseconds(1000));
    if (!peer.valid()) break;
    if (bytesEach <= piece.size()) {
      sendAll(peer.fd(), piece, milliseconds(100));
    } else {
      sendWhatFits(peer.fd(), bytesEach);
    }
    burst.push_back(std::move(peer));
  }
  // A second pass once the server had time to echo into full receive buffers.
  for (Socket& peer : burst) {
    if (bytesEach > piece.size()) sendWhatFits(peer.fd(), bytesEach);
  }
  const auto taken = Clock::now() + milliseconds(10000);
  while (countOf(server.out(), "Accepted client\n") < burst.size() && Clock::now() < taken &&
         !server.wait(milliseconds(50)).has_value()) {
  }
  ASSERT_TRUE(server.running()) << server.err();
  EXPECT_EQ(countOf(server.out(), "Accepted client\n"), burst.size()) << server.err();
}

// echo-load's bulk load over kBurst connections for 3 s, beside the server's CPUs.
void bulkBurst() {
  const std::string server = SERVER_PATH;
  const std::string echoLoad = server.substr(0, server.rfind('/') + 1) + "echo-load";
  if (::access(echoLoad.c_str(), X_OK) != 0) GTEST_SKIP() << "no echo-load built";
  ChildProcess load({echoLoad, "--host", "127.0.0.1", "--conns", std::to_string(kBurst),
                     "--seconds", "3", "--bulk"});
  // Its verdict does not matter here (connections the server closed for want
  // of memory count as failures); only that the server lives through it.
  EXPECT_TRUE(load.wait(milliseconds(30000)).has_value()) << "echo-load did not end";
}

class ServerMemory : public testing::TestWithParam<Case> {};

// A burst against a server on 2 CPUs under a low address-space limit: its
// buffers and hand-overs exhaust the heap part-way, echoes back up into full
// socket buffers, and every failed allocation costs one connection alone.
// Afterwards the server still runs and echoes a probe at once.
TEST_P(ServerMemory, SurvivesABurstUnderALowAddressSpaceLimit) {
  if (testsupport::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more";
  if (const std::string reason = raiseDescriptorLimit(); !reason.empty()) GTEST_SKIP() << reason;
  const Case& c = GetParam();

  auto server = startServer({.cpus = 2, .addressSpace = c.limitKiB * 1024});
  ASSERT_NE(server, nullptr) << "did not start under the limit";
  switch (c.load) {
    case Load::pieceUnread:
      unreadBurst(*server, 1000);
      break;
    case Load::floodUnread:
      unreadBurst(*server, 1'000'000);
      break;
    case Load::bulk:
      bulkBurst();
      break;
  }
  if (HasFatalFailure() || IsSkipped()) return;
  // The burst has closed; the server takes a probe at once and echoes it.
  EXPECT_EQ(probeEcho("probe\n", milliseconds(3000)), "probe\n");
  const auto status = server->wait(milliseconds(0));
  EXPECT_FALSE(status.has_value()) << testsupport::statusText(status.value_or(0)) << "\n"
                                   << server->err();
}

INSTANTIATE_TEST_SUITE_P(Limits, ServerMemory, testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace nettest
