// The server with its standard streams closed or blocked: no connection ever
// lands on descriptor 0, 1 or 2, and a reader that does not keep up never
// stops the serving.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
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

// A FIFO in a directory of its own, its reading end held open and never read,
// its buffer the smallest the system allows (a page).
struct UnreadFifo {
  UnreadFifo() {
    char dir[] = "/tmp/server-fifo.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    path = std::string(dir) + "/stderr";
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0) ::fcntl(reader, F_SETPIPE_SZ, 4096);
  }
  ~UnreadFifo() {
    if (reader >= 0) ::close(reader);
    if (path.empty()) return;
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
  }
  int held() const {  // bytes written and not read
    int bytes = 0;
    return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
  }
  std::string path;
  int reader = -1;
};

// Out of descriptors while connections come and go, with standard error a
// pipe that nobody reads: the back-off lines fill the pipe, and accepting
// never waits for it. Once the load has gone, a probe is echoed at once.
TEST(ServerStreams, UnreadStandardErrorNeverStopsAccepting) {
  UnreadFifo fifo;
  ASSERT_GE(fifo.reader, 0) << "no FIFO";
  auto server = startRedirected("2>'" + fifo.path + "'", {.openFiles = 40, .cpus = 1});
  ASSERT_TRUE(waitListening(*server));
  Filled filled = fillUntilNotEchoed(64);
  ASSERT_TRUE(filled.waiting.valid()) << "never ran out of descriptors";
  std::deque<Socket> open(std::make_move_iterator(filled.echoed.begin()),
                          std::make_move_iterator(filled.echoed.end()));
  // Each closed connection lets one waiting one in; the next accept fails
  // again, with a line, and the back-off starts over.
  for (int i = 0; i < 300 && fifo.held() < 4000; ++i) {
    if (!open.empty()) open.pop_front();
    Socket next = connectLoopback(false, milliseconds(500));
    if (next.valid()) sendAll(next.fd(), "churn\n", milliseconds(100));
    open.push_back(std::move(next));
    std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_GE(fifo.held(), 4000) << "the failure lines did not fill the pipe";
  open.clear();
  filled.waiting.reset();

  EXPECT_EQ(probeEcho("probe\n", milliseconds(3000)), "probe\n")
      << "no echo within 3 s while standard error is full";
  EXPECT_FALSE(server->wait(milliseconds(0)).has_value()) << "the server ended";
}

// Standard error a pipe whose reader has gone, descriptors exhausted: the
// back-off lines fail with EPIPE, and the server neither ends by SIGPIPE nor
// stops serving.
TEST(ServerStreams, StandardErrorWithoutReaderNeverEndsTheServer) {
  UnreadFifo fifo;
  ASSERT_GE(fifo.reader, 0) << "no FIFO";
  auto server = startRedirected("2>'" + fifo.path + "'", {.openFiles = 40, .cpus = 1});
  ASSERT_TRUE(waitListening(*server));
  ::close(std::exchange(fifo.reader, -1));
  Filled filled = fillUntilNotEchoed(64);
  ASSERT_TRUE(filled.waiting.valid()) << "never ran out of descriptors";
  std::this_thread::sleep_for(milliseconds(300));  // several back-off steps, a line each
  const auto status = server->wait(milliseconds(0));
  ASSERT_FALSE(status.has_value()) << "the server ended: " << testsupport::statusText(*status);
  filled.echoed.clear();
  EXPECT_EQ(receive(filled.waiting.fd(), filled.waitingLine.size(), milliseconds(3000)),
            filled.waitingLine);
  EXPECT_EQ(probeEcho("probe\n", milliseconds(3000)), "probe\n");
  EXPECT_FALSE(server->wait(milliseconds(0)).has_value()) << "the server ended";
}

// Port 2000 taken and standard error a FIFO that is full and never read: the
// start-failure line cannot get out, and the server still ends with status 1
// at once rather than waiting for a reader.
TEST(ServerStreams, FailedStartNeverWaitsForAFullStandardError) {
  const Socket taken = listenLoopback();
  ASSERT_TRUE(taken.valid()) << "port 2000 is not free for the test";
  UnreadFifo fifo;
  ASSERT_GE(fifo.reader, 0) << "no FIFO";
  const int filler = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  while (::write(filler, "full\n", 5) > 0) {
  }
  const auto started = Clock::now();
  auto server = startRedirected("2>'" + fifo.path + "'", {});
  const auto status = server->wait(milliseconds(3000));
  ::close(filler);
  ASSERT_TRUE(status.has_value()) << "the failed start hangs on standard error";
  EXPECT_LE(Clock::now() - started, milliseconds(1500));
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << testsupport::statusText(*status);
  EXPECT_EQ(server->out(), "");
}

// Standard output a full device: the first failed write puts one line on
// standard error that says why, however many lines are lost after it, and
// the serving goes on.
TEST(ServerStreams, FailedStandardOutputIsReportedOnce) {
  ChildProcess server(SERVER_PATH, {SERVER_PATH}, {},
                      {.output = testsupport::ChildStreams::Output::full});
  ASSERT_TRUE(waitListening(server));
  expectExactEchoes(5, 300);
  ASSERT_TRUE(server.waitForError("\n", milliseconds(5000))) << "nothing on standard error";
  expectExactEchoes(5, 400);
  server.wait(milliseconds(200));
  EXPECT_TRUE(std::regex_match(
      server.err(), std::regex(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} )"
                               "write standard output: no space left on device\n")))
      << server.err();
  EXPECT_FALSE(server.wait(milliseconds(0)).has_value()) << "the server ended";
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
