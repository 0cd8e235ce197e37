#include "accept_loop.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <cerrno>

#include "failure_line.hpp"

namespace server {
namespace {

// Connections taken in a row before the supervisor's other handlers get a turn.
constexpr int kAcceptBatch = 64;

// How long the last lines may take to reach standard output before a failed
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
                       std::string localAddress, Workers& workers, LineQueue& lines)
    : acceptor_(supervisor.get_executor()),
      pause_(supervisor.get_executor()),
      localAddress_(std::move(localAddress)),
      workers_(workers),
      lines_(lines) {
  acceptor_.assign(protocol, listenFd);
  acceptor_.native_non_blocking(true);
  waitForClients();
}

void AcceptLoop::waitForClients() {
  acceptor_.async_wait(asio::socket_base::wait_read,
                       [this](const asio::error_code&) { acceptWaiting(); });
}

void AcceptLoop::acceptWaiting() {
  static constexpr std::string_view kAccepted = "Accepted client\n";
  for (int taken = 0; taken < kAcceptBatch;) {
    PeerAddress peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(acceptor_.native_handle(), &peer.generic, &length, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        waitForClients();
        return;
      }
      if (error == ECONNABORTED || error == EINTR) continue;
      reportFailure(failureText("accept", localAddress_, "accept4", error));
      if (!isExhaustion(error)) {
        lines_.flush(kFinalFlush);
        ::_exit(1);
      }
      pause_.expires_after(backoff_.next());
      pause_.async_wait([this](const asio::error_code&) { acceptWaiting(); });
      return;
    }
    ++taken;
    backoff_.reset();
    const int on = 1;
    // A peer that already reset makes this fail; its task then sees the reset.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    lines_.push(kAccepted);
    workers_.take(fd, peer);
  }
  // More may be waiting: take them after the supervisor's other handlers.
  asio::post(acceptor_.get_executor(), [this] { acceptWaiting(); });
}

}  // namespace server
