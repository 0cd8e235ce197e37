#include "accept_loop.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <cerrno>
#include <new>
#include <thread>

#include "failure_line.hpp"

namespace tessaril::server {
namespace {

// Connections taken in a row before the supervisor's other handlers get a turn.
constexpr int kAcceptBatch = 64;

// How long the last lines may take to reach each stream before a failed
// accept ends the process.
constexpr std::chrono::milliseconds kFinalFlush{200};

// Failures that say the server is out of a resource that closing connections
// gives back; the pending connections stay queued until it returns.
bool isExhaustion(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

std::chrono::milliseconds AcceptBackoff::next() {
  const auto delay = delay_;
  delay_ = delay_ * 2 > kLast ? kLast : delay_ * 2;
  return delay;
}

AcceptLoop::AcceptLoop(asio::io_context& supervisor, int listenFd, asio::ip::tcp protocol,
                       const std::string& localAddress, Workers& workers, LineQueue& lines,
                       LineQueue& errors)
    : acceptor_(supervisor.get_executor()),
      pause_(supervisor.get_executor()),
      acceptCall_(failureCall("accept", localAddress, "accept4")),
      handOverCall_(failureCall("accept", localAddress, "hand-over")),
      workers_(workers),
      lines_(lines),
      errors_(errors) {
  acceptor_.assign(protocol, listenFd);
  acceptor_.native_non_blocking(true);
  resume(Resume::whenReadable);
}

void AcceptLoop::resume(Resume when) {
  for (;;) {
    try {
      switch (when) {
        case Resume::whenReadable:
          acceptor_.async_wait(asio::socket_base::wait_read,
                               [this](const asio::error_code&) { acceptWaiting(); });
          break;
        case Resume::afterPause:
          pause_.expires_after(backoff_.next());
          pause_.async_wait([this](const asio::error_code&) { acceptWaiting(); });
          break;
        case Resume::afterOthers:
          asio::post(acceptor_.get_executor(), [this] { acceptWaiting(); });
          break;
      }
      return;
    } catch (const std::bad_alloc&) {
      // Not even the memory for a wait: pause here, and try again.
      std::this_thread::sleep_for(backoff_.next());
    }
  }
}

void AcceptLoop::acceptWaiting() {
  static constexpr std::string_view kAccepted = "Accepted client\n";
  for (int taken = 0; taken < kAcceptBatch;) {
    PeerAddress peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(acceptor_.native_handle(), &peer.generic, &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        resume(Resume::whenReadable);
        return;
      }
      if (error == ECONNABORTED || error == EINTR) continue;
      queueFailure(errors_, acceptCall_, error);
      if (!isExhaustion(error)) {
        lines_.flush(kFinalFlush);
        errors_.flush(kFinalFlush);
        ::_exit(1);
      }
      resume(Resume::afterPause);
      return;
    }
    ++taken;
    const int on = 1;
    // A peer that already reset makes this fail; its task then sees the reset.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    lines_.push(kAccepted);
    if (!workers_.take(fd, peer)) {
      queueFailure(errors_, handOverCall_, ENOMEM);
      resume(Resume::afterPause);
      return;
    }
    backoff_.reset();
  }
  // More may be waiting: take them after the supervisor's other handlers.
  resume(Resume::afterOthers);
}

}  // namespace tessaril::server
