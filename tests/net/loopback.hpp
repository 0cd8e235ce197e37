// Test-side sockets on the loopback interface, every call bounded in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "echo_traffic/echo_port.hpp"

namespace nettest {

using std::chrono::milliseconds;

inline constexpr unsigned short kPort = echotraffic::kEchoPort;

// An owned socket descriptor, closed on destruction.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();  // closes now

 private:
  int fd_ = -1;
};

// Connects to 127.0.0.1 (or ::1 with `ipv6`, where the system has IPv6) at
// kPort; invalid on failure.
Socket connectLoopback(bool ipv6 = false, milliseconds timeout = milliseconds(2000));

// Sends all of `data`; false when the peer failed or the time ran out.
bool sendAll(int fd, std::string_view data, milliseconds timeout = milliseconds(5000));

// Receives exactly `count` bytes; fewer when the stream ended, failed or the
// time ran out.
std::string receive(int fd, std::size_t count, milliseconds timeout = milliseconds(5000));

// Receives until the end of the stream; nullopt when it did not end in time.
std::optional<std::string> receiveToEnd(int fd, milliseconds timeout = milliseconds(5000));

// Connects, sends `line` and waits for its echo, connecting again while a
// connection fails, until `within` has passed; what came back (empty when
// nothing did).
std::string probeEcho(std::string_view line, milliseconds within);

// Closes with a reset (SO_LINGER zero) rather than a FIN.
void resetConnection(Socket& socket);

// `size` bytes of the test traffic's byte pattern, a stream that differs with
// `seed`, so that misplaced or mixed-up bytes show.
std::string pattern(std::size_t size, unsigned seed);

// Connections that each echoed one line, and the first that was not echoed
// in time (invalid when every one was): what a server short of descriptors
// leaves a client with.
struct Filled {
  std::vector<Socket> echoed;
  Socket waiting;
  std::string waitingLine;  // what `waiting` sent
};

// Opens connections one at a time, each sending one line, until one is not
// echoed within `wait`, at most `most` of them.
Filled fillUntilNotEchoed(int most, milliseconds wait = milliseconds(500));

// A listener of the test's own on kPort, dual-stack where the system has
// IPv6; invalid on failure.
Socket listenLoopback();

// Accepts one connection within `timeout`; invalid on timeout.
Socket acceptOne(int listenFd, milliseconds timeout = milliseconds(5000));

}  // namespace nettest
