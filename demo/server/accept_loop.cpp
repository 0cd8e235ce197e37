#include "accept_loop.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "failure_line.hpp"
#include "output_line.hpp"

namespace server {
namespace {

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

void runAcceptLoop(int listenFd, const std::string& localAddress, WorkerPool& workers) {
  static constexpr char kAccepted[] = "Accepted client\n";
  AcceptBackoff backoff;
  for (;;) {
    PeerAddress peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd, &peer.generic, &length, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ECONNABORTED || error == EINTR) continue;
      reportFailure(failureText("accept", localAddress, "accept4", error));
      if (!isExhaustion(error)) ::_exit(1);
      std::this_thread::sleep_for(backoff.next());
      continue;
    }
    backoff.reset();

    const int on = 1;
    // A peer that already reset makes this fail; its task then sees the reset.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    writeLine(STDOUT_FILENO, std::string_view(kAccepted, sizeof kAccepted - 1));
    workers.take(fd, peer);
  }
}

}  // namespace server
