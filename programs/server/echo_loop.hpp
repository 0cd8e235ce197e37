// A worker's event loop: one thread echoes every connection handed to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "line_queue.hpp"
#include "peer_address.hpp"

namespace tessaril::server {

inline constexpr std::size_t kEchoBufferSize = 32768;
// Full pieces read in a row (1 MiB) before the connection waits its turn
// behind the loop's others.
inline constexpr int kPiecesInPlace = 32;

// One accepted connection: its descriptor, its peer and, once its copy has
// started, its buffer and the bytes of a write the socket has not taken yet.
// Made by whoever hands it over, which learns of its end through ended().
struct Connection {
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection has ended and its descriptor is closed: the record is the
  // owner's again (to free or reuse). Called on the loop's thread.
  virtual void ended() noexcept = 0;

 protected:
  ~Connection() = default;

 public:
  int fd = -1;
  PeerAddress peer{};
  std::unique_ptr<char[]> buffer;  // kEchoBufferSize bytes, allocated unfilled
  std::size_t unsentFrom = 0;      // buffer[unsentFrom, unsentTo) waits for the socket
  std::size_t unsentTo = 0;
  Connection* inboxNext = nullptr;  // the hand-over's link
  Connection* prev = nullptr;       // the loop's list of the connections it holds
  Connection* next = nullptr;
};

// A plain level-triggered epoll loop, the sole owner of the connections
// handed to it. For each connection: reads up to kEchoBufferSize bytes when
// the socket is readable and writes them back at once; a full read is
// followed by the next one, at most kPiecesInPlace in a row, a short read
// waits for the next readiness, so a read finds the socket empty only after
// a piece of exactly kEchoBufferSize bytes. What the socket does not take
// is parked in the connection's buffer and the connection waits for
// EPOLLOUT, reading nothing until all of it has gone. At the end of the stream or on the
// connection's first error it queues the notice "Client sent:<peer>" on `lines`, closes the
// descriptor, frees the buffer and calls the connection's ended().
//
// Connections arrive through an inbox (a lock-free list, no allocation) and
// an eventfd that wakes the loop when the inbox was empty. Every send carries
// MSG_NOSIGNAL. The loop allocates only a connection's buffer, with
// new(nothrow); a connection whose buffer or epoll registration cannot be
// had ends at once with its notice. Nothing in it throws.
class EchoLoop {
 public:
  // Opens the epoll and eventfd descriptors. Throws std::system_error when
  // they cannot be had.
  explicit EchoLoop(LineQueue& lines);
  // Closes the connections still held (without notices: the loop has stopped
  // or never ran) and the loop's descriptors. run() must have returned.
  ~EchoLoop();
  EchoLoop(const EchoLoop&) = delete;
  EchoLoop& operator=(const EchoLoop&) = delete;

  // Hands `connection` to the loop. From any thread; never
  // waits, never allocates, never fails. Cost: an atomic exchange, and an
  // eventfd write when the inbox was empty.
  void hand(Connection* connection) noexcept;
  // Makes run() return once the events at hand are served. From any thread;
  // after it, the caller must not touch the loop again but to destroy it once
  // run() has returned.
  void stop() noexcept;
  // Serves the connections until stop(). On the loop's own thread.
  void run() noexcept;

  // The CPU the loop's thread last woke on (-1 before its first wake-up). From any thread.
  int lastCpu() const { return lastCpu_.load(std::memory_order_relaxed); }

  // The connections the loop holds now. On the loop's own thread, or once it stopped.
  std::size_t held() const { return held_; }

 private:
  void admitInbox() noexcept;
  void readable(Connection& connection) noexcept;
  void writable(Connection& connection) noexcept;
  // Sends buffer[from, to); true once every byte has gone or the rest is
  // parked for EPOLLOUT, false when the connection has failed.
  bool sendOut(Connection& connection, std::size_t from, std::size_t to) noexcept;
  bool watch(Connection& connection, unsigned events) const noexcept;  // EPOLL_CTL_MOD
  void end(Connection& connection) noexcept;
  void unlink(Connection& connection) noexcept;

  LineQueue& lines_;
  int epoll_ = -1;
  int wake_ = -1;  // the eventfd
  std::atomic<Connection*> inbox_{nullptr};
  std::atomic<int> lastCpu_{-1};
  Connection* first_ = nullptr;  // the connections held
  std::size_t held_ = 0;
};

}  // namespace tessaril::server
