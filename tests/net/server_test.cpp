// The echo server as a process, driven over loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "loopback.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

const std::string kNoticeRegex = R"(Client sent:(\[[0-9a-f:.]+\]|[0-9.]+):[0-9]+)";
constexpr std::string_view kAccepted = "Accepted client\n";
constexpr std::string_view kNotice = "Client sent:";

// Sends `data` until the peer stops taking bytes for `stall`; returns how
// many whole 64 KiB chunks went out (a chunk cut short is not counted, so
// checks compare prefixes of at least that length).
std::size_t sendUntilStalled(int fd, std::string_view data, milliseconds stall) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const std::size_t size = std::min<std::size_t>(65536, data.size() - sent);
    if (!sendAll(fd, data.substr(sent, size), stall)) break;
    sent += size;
  }
  return sent;
}

// More than loopback's socket buffers on both sides can hold.
const std::string& flood() {
  static const std::string bytes = pattern(64u << 20, 7);
  return bytes;
}

void expectEcho(int fd, const std::string& message) {
  ASSERT_TRUE(sendAll(fd, message));
  EXPECT_EQ(receive(fd, message.size()), message);
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = startServer();
    ASSERT_NE(server_, nullptr) << "server did not start";
  }
  // Nothing on standard error: no failure line, no sanitizer report.
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->err(), "");
    }
  }
  std::unique_ptr<ChildProcess> server_;
};

TEST_F(ServerTest, ClientExchangeRunsToTheEnd) {
  auto client = startClient();
  const auto status = client->wait(milliseconds(5000));
  ASSERT_TRUE(status.has_value()) << "client did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(client->out(), "");
  EXPECT_EQ(client->err(), "");

  ASSERT_TRUE(server_->waitForOutput(kNotice, milliseconds(5000)));
  EXPECT_TRUE(std::regex_match(
      server_->out(), std::regex("Serving on port 2000\nAccepted client\n" + kNoticeRegex + "\n")))
      << server_->out();
}

TEST_F(ServerTest, ConnectAndCloseGivesANoticeAndNoBytes) {
  {
    Socket silent = connectLoopback();
    ASSERT_TRUE(silent.valid());
    ::shutdown(silent.fd(), SHUT_WR);
    EXPECT_EQ(receiveToEnd(silent.fd()), std::string());
  }
  Socket closed = connectLoopback(true);
  ASSERT_TRUE(closed.valid());
  closed.reset();
  ASSERT_TRUE(server_->waitForOutput(kNotice, milliseconds(5000), 2));
  const std::string& out = server_->out();
  EXPECT_EQ(countOf(out, kAccepted), 2u);
  EXPECT_LT(out.find(kAccepted), out.find(kNotice));
}

// Half-close after sending: every byte comes back, then the end of the stream.
// Sizes below, at and well above the server's 32768-byte buffer.
TEST_F(ServerTest, HalfCloseReturnsEveryByteInOrderThenTheEnd) {
  std::size_t finished = 0;
  for (const std::size_t size : {1u, 32768u, 100000u, 4u << 20}) {
    SCOPED_TRACE(size);
    Socket peer = connectLoopback();
    ASSERT_TRUE(peer.valid());
    const std::string message = pattern(size, static_cast<unsigned>(size));
    bool sent = false;
    std::thread sender([&] {
      sent = sendAll(peer.fd(), message, milliseconds(10000));
      ::shutdown(peer.fd(), SHUT_WR);
    });
    const auto echoed = receiveToEnd(peer.fd(), milliseconds(10000));
    sender.join();
    EXPECT_TRUE(sent);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_TRUE(*echoed == message)
        << "echo of " << size << " bytes differs, got " << echoed->size();
    // The notice was queued before the close that ended our stream; it
    // reaches standard output by the server's writer thread.
    EXPECT_TRUE(server_->waitForOutput(kNotice, milliseconds(5000), ++finished));
  }
}

// A client that sends and never reads fills its path and stalls only itself.
TEST_F(ServerTest, ClientThatDoesNotReadHoldsUpNoOther) {
  Socket hog = connectLoopback();
  ASSERT_TRUE(hog.valid());
  const std::size_t sent = sendUntilStalled(hog.fd(), flood(), milliseconds(300));
  ASSERT_LT(sent, flood().size()) << "the server never stopped reading";

  Socket other = connectLoopback();
  ASSERT_TRUE(other.valid());
  expectEcho(other.fd(), "served meanwhile\n");

  // Once the hog reads, its echo arrives complete and in order.
  const std::string echoed = receive(hog.fd(), sent, milliseconds(10000));
  EXPECT_EQ(echoed.size(), sent);
  EXPECT_TRUE(std::string_view(echoed) == std::string_view(flood()).substr(0, echoed.size()));
}

TEST_F(ServerTest, ResetsDuringAnEchoEndOnlyThoseConnections) {
  Socket bystander = connectLoopback();
  ASSERT_TRUE(bystander.valid());
  expectEcho(bystander.fd(), "before\n");

  constexpr int kResets = 8;
  for (int i = 0; i < kResets; ++i) {
    Socket peer = connectLoopback(i % 2 == 1);
    ASSERT_TRUE(peer.valid());
    sendUntilStalled(peer.fd(), flood(), milliseconds(100));  // the server is mid-write
    resetConnection(peer);
  }
  ASSERT_TRUE(server_->waitForOutput(kNotice, milliseconds(5000), kResets));
  expectEcho(bystander.fd(), "after\n");
  Socket late = connectLoopback();
  ASSERT_TRUE(late.valid());
  expectEcho(late.fd(), "late\n");
}

// One wave of connections at once, each echoed on its own; fails unless every
// echo comes back intact and the server's lines account for every connection.
void runWave(ChildProcess& server, unsigned clients, unsigned wave) {
  const std::size_t acceptedBefore = countOf(server.out(), kAccepted);
  const std::size_t noticesBefore = countOf(server.out(), kNotice);
  std::vector<Socket> open;
  for (unsigned i = 0; i < clients; ++i) {
    open.push_back(connectLoopback(i % 3 == 0));
    ASSERT_TRUE(open.back().valid()) << "connection " << i;
  }
  for (unsigned i = 0; i < clients; ++i) {
    ASSERT_TRUE(sendAll(open[i].fd(), pattern(2000, wave * clients + i)));
  }
  for (unsigned i = 0; i < clients; ++i) {
    ASSERT_TRUE(receive(open[i].fd(), 2000) == pattern(2000, wave * clients + i))
        << "connection " << i;
  }
  ASSERT_TRUE(server.waitForOutput(kAccepted, milliseconds(5000), acceptedBefore + clients));
  EXPECT_EQ(countOf(server.out(), kNotice), noticesBefore)
      << "a notice before its connection ended";
  open.clear();
  ASSERT_TRUE(server.waitForOutput(kNotice, milliseconds(10000), noticesBefore + clients));
}

// Hundreds at once: each echoed on its own, and every connection accounted
// for by one "Accepted client" and one notice with a text of its own. On two
// CPUs each worker holds enough connections that, once they have all closed,
// it replaces its event loop; the second wave runs on the replacements, and
// the third follows at once, on records the second has just freed.
TEST(ServerMany, ClientsAtOnceAreEachEchoedAndAccountedFor) {
  auto server = startServer({.openFiles = std::nullopt, .openFilesSoft = std::nullopt, .cpus = 2});
  ASSERT_NE(server, nullptr);
  constexpr unsigned kClients = 300;
  constexpr unsigned kWaves = 3;
  for (unsigned wave = 0; wave < kWaves; ++wave) {
    SCOPED_TRACE(wave);
    runWave(*server, kClients, wave);
    if (::testing::Test::HasFatalFailure()) return;
    // A worker renews when its last connection has closed, at most a second
    // after its previous trim; let that happen before the next wave arrives.
    if (wave == 0) std::this_thread::sleep_for(milliseconds(1300));
  }

  const std::string out = server->out();
  EXPECT_EQ(countOf(out, kAccepted), kWaves * kClients);
  std::set<std::string> peers;
  const std::regex notice(kNoticeRegex);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), notice); it != std::sregex_iterator();
       ++it) {
    peers.insert(it->str());
  }
  // Ports may come round again in a later wave; within one wave they never do.
  EXPECT_GE(peers.size(), kClients);
  EXPECT_EQ(server->err(), "");
}

TEST_F(ServerTest, RestartBindsWhileEarlierConnectionsAreClosing) {
  std::vector<Socket> lingering;
  for (int i = 0; i < 4; ++i) {
    lingering.push_back(connectLoopback());
    ASSERT_TRUE(lingering.back().valid());
    expectEcho(lingering.back().fd(), "earlier run\n");
  }
  server_->kill(SIGKILL);
  ASSERT_TRUE(server_->wait(milliseconds(5000)).has_value());
  // Half of them close now (the server's side goes to TIME_WAIT), half stay
  // open (the server's side waits in FIN_WAIT2).
  lingering[0].reset();
  lingering[1].reset();

  server_ = startServer();
  ASSERT_NE(server_, nullptr) << "restart could not listen";
  Socket fresh = connectLoopback();
  ASSERT_TRUE(fresh.valid());
  expectEcho(fresh.fd(), "second run\n");
}

TEST_F(ServerTest, BrokenStandardOutputPipeEndsTheServerBySigpipe) {
  server_->closeOut();
  Socket peer = connectLoopback();  // its "Accepted client" meets the closed pipe
  const auto status = server_->wait(milliseconds(5000));
  ASSERT_TRUE(status.has_value()) << "server still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE) << "status " << *status;
}

// A peer that leaves while its echo is being written never ends the server
// by SIGPIPE on the socket (the server's sends carry MSG_NOSIGNAL).
TEST_F(ServerTest, WriteToAVanishedPeerDoesNotEndTheServer) {
  for (int i = 0; i < 8; ++i) {
    Socket peer = connectLoopback();
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(sendAll(peer.fd(), pattern(200000, 3)));
    resetConnection(peer);
  }
  ASSERT_TRUE(server_->waitForOutput(kNotice, milliseconds(5000), 8));
  EXPECT_FALSE(server_->wait(milliseconds(100)).has_value());
  Socket after = connectLoopback();
  ASSERT_TRUE(after.valid());
  expectEcho(after.fd(), "still here\n");
}

TEST(ServerListen, PortAlreadyHeldIsReportedWithStatusOne) {
  Socket holder = listenLoopback();
  ASSERT_TRUE(holder.valid()) << "port 2000 is busy before the test";
  ChildProcess server({SERVER_PATH});
  const auto status = server.wait(milliseconds(5000));
  ASSERT_TRUE(status.has_value()) << "server kept running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_EQ(server.out(), "");
  EXPECT_TRUE(std::regex_match(
      server.err(), std::regex(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} )"
                               "listen tcp :2000: bind: address already in use\n")))
      << server.err();
}

// The soft limit on open files as /proc shows it for `pid`.
std::string softOpenFilesLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream fields(line.substr(std::strlen("Max open files")));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return "?";
}

// Out of descriptors: the server reports each back-off step, keeps serving
// what it holds, and takes the waiting connection once descriptors are free.
// It starts with a soft limit below the hard one and must raise it first.
TEST(ServerDescriptors, ExhaustionPausesAcceptingAndServingGoesOn) {
  auto server = startServer({.openFiles = 24, .openFilesSoft = 12, .cpus = 1});
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(softOpenFilesLimit(server->pid()), "24");

  Filled filled = fillUntilNotEchoed(64);
  std::vector<Socket>& held = filled.echoed;
  Socket& waiting = filled.waiting;
  const std::string& waitingMessage = filled.waitingLine;
  ASSERT_TRUE(waiting.valid()) << "never ran out of descriptors";
  ASSERT_TRUE(server->waitForError("accept4", milliseconds(2000)));
  ASSERT_GE(held.size(), 2u);

  // Held connections are untouched while accepting is paused.
  std::this_thread::sleep_for(milliseconds(1500));
  expectEcho(held.front().fd(), "still served\n");
  EXPECT_FALSE(server->wait(milliseconds(0)).has_value());

  const std::string err = server->err();
  const std::regex line(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} )"
                        R"(accept tcp (\[::\]|0\.0\.0\.0):2000: accept4: too many open files)");
  std::size_t lines = 0;
  for (std::size_t start = 0; start < err.size(); ++lines) {
    const auto end = err.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "unterminated line";
    EXPECT_TRUE(std::regex_match(err.substr(start, end - start), line)) << err;
    start = end + 1;
  }
  // 5 ms doubling: about nine steps fit in the two or three seconds the test
  // waited; the bound leaves room for a slow machine, not for a busy loop.
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 16u) << "more than one line per back-off step";

  // Freeing two descriptors lets the waiting connection in within a back-off step.
  held.pop_back();
  held.pop_back();
  EXPECT_EQ(receive(waiting.fd(), waitingMessage.size(), milliseconds(5000)), waitingMessage);
  expectEcho(waiting.fd(), "served once descriptors came back\n");
}

}  // namespace
}  // namespace nettest
