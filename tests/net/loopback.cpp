#include "loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <thread>

#include "byte_pattern.hpp"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on `fd` until `deadline`; false on timeout.
bool ready(int fd, short events, Clock::time_point deadline) {
  // A signal restarts the poll with only the time still left. True means that the next call on fd
  // has something to report, which may be an error or a hang-up as well as data.
  for (;;) {
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, millisecondsLeft(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Containers often run without IPv6; the tests then use IPv4 alone.
bool ipv6Available() {
  // Probed once and remembered. Creating the socket is not proof enough, since the IPv6 loopback
  // address may be missing; binding to it, at a port the system picks, shows that it exists.
  static const bool available = [] {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    ::close(fd);
    return bound;
  }();
  return available;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  reset();
}

// The caller must close the returned descriptor; this object no longer will.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number makes a second reset harmless: the system may since have given the same
  // number to another file.
  fd_ = -1;
}

Socket connectLoopback(bool ipv6, milliseconds timeout) {
  // A request for IPv6 quietly becomes IPv4 where IPv6 is missing.
  ipv6 = ipv6 && ipv6Available();
  Socket socket(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return socket;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  int connected;
  if (ipv6) {
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(kPort);
    connected = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&v6), sizeof v6);
  } else {
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(kPort);
    connected = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&v4), sizeof v4);
  }
  if (connected != 0) {
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable once the
    // attempt has ended, in success or failure, so SO_ERROR has to tell which.
    if (errno != EINPROGRESS || !ready(socket.fd(), POLLOUT, Clock::now() + timeout)) return {};
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) return {};
  }
  return socket;
}

bool sendAll(int fd, std::string_view data, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
    // the test process. On false, part of the data may already have been sent.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!ready(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::string receive(int fd, std::size_t count, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string received;
  char chunk[65536];
  while (received.size() < count) {
    // Never asks for more than is still missing, so bytes beyond count stay in the socket for the
    // next call. A short result may mean timeout, end of stream or error alike.
    const std::size_t want = std::min(sizeof chunk, count - received.size());
    const ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
    if (n > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!ready(fd, POLLIN, deadline)) break;
    } else {
      break;
    }
  }
  return received;
}

// Only an orderly close by the peer yields a value, possibly an empty string; a timeout or a reset
// yields nothing, and the bytes read so far are dropped.
std::optional<std::string> receiveToEnd(int fd, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string received;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return received;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!ready(fd, POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
}

// Retries on a new connection until some bytes come back, so it can be called before the server
// listens. The result may be only part of the line, or empty once the time is up.
std::string probeEcho(std::string_view line, milliseconds within) {
  const auto deadline = Clock::now() + within;
  std::string echoed;
  while (echoed.empty() && Clock::now() < deadline) {
    Socket probe = connectLoopback(false, milliseconds(500));
    if (probe.valid() && sendAll(probe.fd(), line, milliseconds(500))) {
      echoed = receive(probe.fd(), line.size(), milliseconds(millisecondsLeft(deadline)));
    } else {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  return echoed;
}

void resetConnection(Socket& socket) {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset instead
  // of the normal end of stream.
  const linger abort{1, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  socket.reset();
}

std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  echotraffic::fillPattern(echotraffic::patternSeed(seed, 0), 0,
                           std::span(reinterpret_cast<unsigned char*>(bytes.data()), size));
  return bytes;
}

Socket listenLoopback() {
  const bool ipv6 = ipv6Available();
  Socket socket(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return socket;
  const int off = 0;
  // Lets a new listener bind the port while connections of an earlier one are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int bound;
  if (ipv6) {
    ::setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    // The wildcard address, with IPV6_V6ONLY off, lets this one socket take IPv4 clients too;
    // bound to the IPv6 loopback address it would miss them.
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(kPort);
    bound = ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any);
  } else {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(kPort);
    bound = ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any);
  }
  if (bound != 0) return {};
  if (::listen(socket.fd(), 16) != 0) return {};
  return socket;
}

Socket acceptOne(int listenFd, milliseconds timeout) {
  if (!ready(listenFd, POLLIN, Clock::now() + timeout)) return {};
  return Socket(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

// Against a server that echoes three connections at once, with most at 10, echoed ends up with
// three open sockets and waiting holds the fourth, whose line is "hello 3". If a connect or send
// fails, or most is reached, waitingLine is not set.
Filled fillUntilNotEchoed(int most, milliseconds wait) {
  Filled filled;
  for (int i = 0; i < most; ++i) {
    Socket peer = connectLoopback();
    if (!peer.valid()) break;
    const std::string line = "hello " + std::to_string(i) + "\n";
    if (!sendAll(peer.fd(), line)) break;
    if (receive(peer.fd(), line.size(), wait) != line) {
      // Moved out so that the connection stays open; left in peer, it would be closed on leaving
      // the loop.
      filled.waiting = std::move(peer);
      filled.waitingLine = line;
      break;
    }
    filled.echoed.push_back(std::move(peer));
  }
  return filled;
}

}  // namespace nettest
