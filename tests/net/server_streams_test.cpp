// The server with its standard streams closed or blocked: no connection ever
// lands on descriptor 0, 1 or 2, and a reader that does not keep up never
// stops the serving.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loopback.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;

// The server started by a shell that applies `redirections` ("<&- >&-") to it.
std::unique_ptr<ChildProcess> startRedirected(const std::string& redirections,
                                              const ChildLimits& limits) {
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" " + redirections, SERVER_PATH},
      limits);
}

// With standard output closed there is no "Serving on port 2000" to wait for:
// waits until a connection is taken, or the server has ended.
bool waitListening(ChildProcess& server) {
  const auto deadline = Clock::now() + milliseconds(5000);
  while (Clock::now() < deadline) {
    if (connectLoopback(false, milliseconds(200)).valid()) return true;
    if (server.wait(milliseconds(20)).has_value()) return false;
  }
  return false;
}

std::set<std::string> threadIds(pid_t pid) {
  std::set<std::string> ids;
  DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (tasks == nullptr) return ids;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  }
  ::closedir(tasks);
  return ids;
}

// `count` connections open at once, each echoing a pattern of its own: every
// echo must carry exactly the bytes sent, with no line of the server's mixed in.
void expectExactEchoes(unsigned count, unsigned seed) {
  std::vector<Socket> open;
  for (unsigned i = 0; i < count; ++i) {
    open.push_back(connectLoopback());
    ASSERT_TRUE(open.back().valid()) << "connection " << i;
  }
  for (unsigned i = 0; i < count; ++i) ASSERT_TRUE(sendAll(open[i].fd(), pattern(3000, seed + i)));
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_TRUE(receive(open[i].fd(), 3000) == pattern(3000, seed + i)) << "connection " << i;
  }
  // Nothing follows the echo: a stray line would show here.
  for (unsigned i = 0; i < count; ++i) {
    ::shutdown(open[i].fd(), SHUT_WR);
    EXPECT_EQ(receiveToEnd(open[i].fd()), std::string()) << "connection " << i;
  }
}

// 20 connections at once on one CPU make the worker renew once they have all
// closed: the next 5 run on the new generation, whose descriptors are opened
// while the old ones are still held.
TEST(ServerStreams, ClosedStandardStreamsNeverCarryConnections) {
  for (const std::string redirections : {">&-", "<&- >&-"}) {
    SCOPED_TRACE(redirections);
    auto server = startRedirected(
        redirections, {.openFiles = std::nullopt, .openFilesSoft = std::nullopt, .cpus = 1});
    ASSERT_TRUE(waitListening(*server)) << "server ended or never listened";
    const std::set<std::string> before = threadIds(server->pid());

    expectExactEchoes(20, 100);
    const auto deadline = Clock::now() + milliseconds(5000);
    bool renewed = false;
    while (!renewed && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(50));
      for (const auto& id : threadIds(server->pid())) renewed = renewed || before.count(id) == 0;
    }
    EXPECT_TRUE(renewed) << "the worker did not renew";
    expectExactEchoes(5, 200);
    EXPECT_FALSE(server->wait(milliseconds(100)).has_value()) << "the server ended";
  }
}

// Out of descriptors with standard error closed: the failure lines go nowhere
// rather than into a socket, and serving goes on.
TEST(ServerStreams, ClosedStandardErrorUnderFewDescriptorsKeepsServing) {
  auto server =
      startRedirected("2>&-", {.openFiles = 24, .openFilesSoft = std::nullopt, .cpus = 1});
  ASSERT_TRUE(waitListening(*server));
  Filled filled = fillUntilNotEchoed(64);
  ASSERT_TRUE(filled.waiting.valid()) << "never ran out of descriptors";
  ASSERT_GE(filled.echoed.size(), 2u);
  std::this_thread::sleep_for(milliseconds(300));  // several back-off steps, a line each
  for (Socket& held : filled.echoed) {
    ASSERT_TRUE(sendAll(held.fd(), "still here\n"));
    EXPECT_EQ(receive(held.fd(), 11), "still here\n");
  }
  filled.echoed.pop_back();
  filled.echoed.pop_back();
  EXPECT_EQ(receive(filled.waiting.fd(), filled.waitingLine.size(), milliseconds(5000)),
            filled.waitingLine);
  EXPECT_FALSE(server->wait(milliseconds(0)).has_value()) << "the server ended";
}

// Nobody reads standard output: accepting and echoing go on regardless. Once
// the pipe is drained, the lines read and the dropped count add up to every
// line the server made.
TEST(ServerStreams, UnreadStandardOutputNeverStopsServing) {
  auto server = startServer();
  ASSERT_NE(server, nullptr);
  constexpr int kConnections = 5000;
  for (int i = 0; i < kConnections; ++i) {
    Socket peer = connectLoopback();
    ASSERT_TRUE(peer.valid()) << "connection " << i;
    const std::string line = "ping " + std::to_string(i) + "\n";
    ASSERT_TRUE(sendAll(peer.fd(), line, milliseconds(1000))) << "connection " << i;
    ASSERT_EQ(receive(peer.fd(), line.size(), milliseconds(1000)), line) << "connection " << i;
  }

  // "Serving on port 2000", then an "Accepted client" and a notice for each.
  constexpr std::size_t kMade = 1 + 2 * kConnections;
  const std::regex dropped(R"(Standard output fell behind: ([0-9]+) lines dropped\n)");
  std::size_t read = 0;
  std::size_t lost = 0;
  const auto deadline = Clock::now() + milliseconds(10000);
  do {
    server->wait(milliseconds(50));  // drains the pipe meanwhile
    const std::string& out = server->out();
    lost = 0;
    std::size_t lossLines = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), dropped);
         it != std::sregex_iterator(); ++it, ++lossLines) {
      lost += std::stoul((*it)[1]);
    }
    read = countOf(out, "\n") - lossLines;
  } while (read + lost < kMade && Clock::now() < deadline);
  EXPECT_EQ(read + lost, kMade) << lost << " dropped";
  if (lost == 0) {
    EXPECT_EQ(countOf(server->out(), "Accepted client\n"), std::size_t{kConnections});
    EXPECT_EQ(countOf(server->out(), "Client sent:"), std::size_t{kConnections});
  }
}

}  // namespace
}  // namespace nettest
