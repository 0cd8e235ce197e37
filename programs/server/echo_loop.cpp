#include "echo_loop.hpp"

#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

#include "notice.hpp"

namespace tessaril::server {
namespace {

// Readiness reports taken per epoll_wait.
constexpr int kEvents = 256;
// What stop() adds to the eventfd's count, beyond anything the hand-overs add.
// The request travels in the write itself: once the loop has seen it, the
// stopping thread no longer touches the loop, which may then be freed.
constexpr std::uint64_t kStop = std::uint64_t{1} << 48;

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

EchoLoop::EchoLoop(LineQueue& lines) : lines_(lines) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the one registration without a connection
  if (wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
    const int error = errno;
    if (wake_ >= 0) ::close(wake_);
    ::close(epoll_);
    throw std::system_error(error, std::generic_category(), "eventfd");
  }
}

EchoLoop::~EchoLoop() {
  // Those handed over after the last round, and those held, are closed alike.
  for (Connection* arrived = inbox_.exchange(nullptr, std::memory_order_acquire);
       arrived != nullptr;) {
    Connection* const connection = std::exchange(arrived, arrived->inboxNext);
    ::close(connection->fd);
    connection->ended();
  }
  while (first_ != nullptr) {
    Connection* const connection = first_;
    unlink(*connection);
    ::close(connection->fd);
    connection->buffer.reset();
    connection->unsentFrom = connection->unsentTo = 0;
    connection->ended();
  }
  ::close(wake_);
  ::close(epoll_);
}

void EchoLoop::hand(Connection* connection) noexcept {
  Connection* head = inbox_.load(std::memory_order_relaxed);
  do {
    connection->inboxNext = head;
  } while (!inbox_.compare_exchange_weak(head, connection, std::memory_order_release,
                                         std::memory_order_relaxed));
  // The loop reads the eventfd before it empties the inbox, so a hand-over
  // that finds the inbox empty is the one that must wake it.
  if (head == nullptr) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }
}

// The loop changes through the eventfd, not through this object.
// NOLINTNEXTLINE(readability-make-member-function-const)
void EchoLoop::stop() noexcept {
  [[maybe_unused]] const ssize_t n = ::write(wake_, &kStop, sizeof kStop);
}

void EchoLoop::run() noexcept {
  epoll_event events[kEvents];
  bool stopping = false;
  while (!stopping) {
    const int ready = ::epoll_wait(epoll_, events, kEvents, -1);
    lastCpu_.store(::sched_getcpu(), std::memory_order_relaxed);
    for (int i = 0; i < ready; ++i) {
      auto* const connection = static_cast<Connection*>(events[i].data.ptr);
      if (connection == nullptr) {
        std::uint64_t count = 0;
        if (::read(wake_, &count, sizeof count) == sizeof count && count >= kStop) stopping = true;
        admitInbox();
      } else if (connection->unsentTo != 0) {
        writable(*connection);
      } else {
        readable(*connection);
      }
    }
  }
}

void EchoLoop::admitInbox() noexcept {
  Connection* arrived = inbox_.exchange(nullptr, std::memory_order_acquire);
  while (arrived != nullptr) {
    Connection& connection = *arrived;
    arrived = connection.inboxNext;
    connection.prev = nullptr;
    connection.next = first_;
    if (first_ != nullptr) first_->prev = &connection;
    first_ = &connection;
    ++held_;
    // new char[] rather than a vector: no zero fill, so untouched pages stay unmapped.
    connection.buffer.reset(new (std::nothrow) char[kEchoBufferSize]);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &connection;
    // Out of memory or of epoll watches: the connection ends at once, with its notice.
    if (!connection.buffer || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.fd, &event) != 0) {
      end(connection);
    }
  }
}

void EchoLoop::readable(Connection& connection) noexcept {
  char* const buffer = connection.buffer.get();
  for (int piece = 0; piece < kPiecesInPlace; ++piece) {
    const ssize_t received = ::recv(connection.fd, buffer, kEchoBufferSize, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && wouldBlock(errno)) return;
    if (received <= 0) {  // the end of the stream, or a failure
      end(connection);
      return;
    }
    const auto length = static_cast<std::size_t>(received);
    if (!sendOut(connection, 0, length)) {
      end(connection);
      return;
    }
    // A short read drained the socket; a parked write waits for EPOLLOUT.
    if (length < kEchoBufferSize || connection.unsentTo != 0) return;
  }
}

void EchoLoop::writable(Connection& connection) noexcept {
  // Once the parked bytes are out, the connection is read again.
  if (!sendOut(connection, connection.unsentFrom, connection.unsentTo) ||
      (connection.unsentTo == 0 && !watch(connection, EPOLLIN))) {
    end(connection);
  }
}

bool EchoLoop::sendOut(Connection& connection, std::size_t from, std::size_t to) noexcept {
  const bool watchingOut = connection.unsentTo != 0;
  while (from < to) {
    const ssize_t sent =
        ::send(connection.fd, connection.buffer.get() + from, to - from, MSG_NOSIGNAL);
    if (sent > 0) {
      from += static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && wouldBlock(errno)) {
      connection.unsentFrom = from;
      connection.unsentTo = to;
      return watchingOut || watch(connection, EPOLLOUT);
    } else {
      return false;
    }
  }
  connection.unsentFrom = connection.unsentTo = 0;
  return true;
}

bool EchoLoop::watch(Connection& connection, unsigned events) const noexcept {
  epoll_event event{};
  event.events = events;
  event.data.ptr = &connection;
  return ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event) == 0;
}

void EchoLoop::end(Connection& connection) noexcept {
  unlink(connection);
  writeNotice(lines_, connection.peer);
  // Closing the only descriptor of the socket also takes it out of the epoll set.
  ::close(connection.fd);
  connection.buffer.reset();
  connection.unsentFrom = connection.unsentTo = 0;
  connection.ended();
}

void EchoLoop::unlink(Connection& connection) noexcept {
  if (connection.prev != nullptr) connection.prev->next = connection.next;
  if (connection.next != nullptr) connection.next->prev = connection.prev;
  if (first_ == &connection) first_ = connection.next;
  --held_;
}

}  // namespace tessaril::server
