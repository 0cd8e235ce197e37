// A worker's event loop over loopback connections: every byte back in order, also
// when the peer stops reading and the loop must park a write; the notice and
// the owner's ended() once the peer has gone.
#include "echo_loop.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct Counted final : tessaril::server::Connection {
  explicit Counted(int socket, std::atomic<int>& endings) : ends(endings) {
    fd = socket;
    peer.generic.sa_family = AF_INET;
  }
  void ended() noexcept override {
    ++ends;
    delete this;
  }
  std::atomic<int>& ends;
};

// The loop on a thread of its own, its notices to a pipe; stopped and joined at the end.
struct RunningLoop {
  explicit RunningLoop(std::atomic<int>& endings)
      : lines(notices[1]), loop(lines), ends(endings), thread([this] { loop.run(); }) {}
  ~RunningLoop() {
    if (thread.joinable()) {
      loop.stop();
      thread.join();
    }
  }
  // Hands the server's end of a new loopback TCP connection to the loop (TCP,
  // where the kernel takes writes in part); returns the client's end.
  int connect() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive window, so that the echo soon stops being taken.
    const int window = 16384;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    EXPECT_GE(served, 0);
    ::close(listener);
    loop.hand(new Counted(served, ends));
    return client;
  }
  std::string noticesWithin(milliseconds limit, std::size_t count) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (std::count(text.begin(), text.end(), '\n') < static_cast<long>(count) &&
           Clock::now() < deadline) {
      pollfd ready{notices[0], POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(notices[0], chunk, sizeof chunk);
      if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  int notices[2] = {-1, -1};
  bool piped = ::pipe2(notices, O_CLOEXEC) == 0;
  tessaril::server::LineQueue lines;
  tessaril::server::EchoLoop loop;
  std::atomic<int>& ends;  // ended() calls, counted outside: the loop's end makes some
  std::thread thread;
};

std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7) >> 3);
  return bytes;
}

// Reads `count` bytes within `limit` (fewer when the stream ends or time runs out).
std::string readExactly(int fd, std::size_t count, milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  char chunk[65536];
  while (got.size() < count && Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// 4 MiB sent before anything is read back, into a small receive window: the loop's writes stop
// being taken and must be parked, and reading stops until they are out. Several such clients on one
// loop, each echoed exactly, then each end noticed.
TEST(EchoLoop, ParkedWritesLoseAndReorderNothing) {
  std::atomic<int> ends{0};
  RunningLoop running(ends);
  ASSERT_TRUE(running.piped);
  constexpr std::size_t kBytes = std::size_t{4} << 20;
  std::vector<int> clients;
  std::vector<std::thread> senders;
  for (unsigned i = 0; i < 3; ++i) {
    const int client = running.connect();
    clients.push_back(client);
    senders.emplace_back([client, i] {
      const std::string bytes = pattern(kBytes, i);
      for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(client, SHUT_WR);
    });
  }
  std::this_thread::sleep_for(milliseconds(100));  // the buffers fill before anyone reads
  for (unsigned i = 0; i < clients.size(); ++i) {
    EXPECT_TRUE(readExactly(clients[i], kBytes, milliseconds(10000)) == pattern(kBytes, i))
        << "client " << i;
  }
  for (std::thread& sender : senders) sender.join();
  for (const int client : clients) {
    EXPECT_EQ(readExactly(client, 1, milliseconds(5000)), "") << "no end of stream";
    ::close(client);
  }
  const std::string notices = running.noticesWithin(milliseconds(5000), clients.size());
  EXPECT_EQ(std::count(notices.begin(), notices.end(), '\n'), 3) << notices;
  EXPECT_EQ(notices.rfind("Client sent:", 0), 0u) << notices;
  const auto deadline = Clock::now() + milliseconds(2000);
  while (ends < 3 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(ends, 3);
}

// Connections still held when the loop goes are closed and handed back,
// whether the loop took them in or they were still in its inbox.
TEST(EchoLoop, StoppingHandsBackEveryConnection) {
  std::atomic<int> ends{0};
  std::vector<int> clients;
  {
    RunningLoop running(ends);
    for (int i = 0; i < 5; ++i) clients.push_back(running.connect());
    ASSERT_EQ(::send(clients[0], "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(readExactly(clients[0], 1, milliseconds(2000)), "x");
    running.loop.stop();
    running.thread.join();
    for (int i = 0; i < 3; ++i) clients.push_back(running.connect());  // into the inbox only
  }
  EXPECT_EQ(ends, 8);
  for (const int client : clients) {
    EXPECT_EQ(readExactly(client, 1, milliseconds(1000)), "") << "still open";
    ::close(client);
  }
}

}  // namespace
