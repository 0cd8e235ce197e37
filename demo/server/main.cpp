// server: echoes every byte a client sends on TCP port 2000 back to it.
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <system_error>

#include "accept_loop.hpp"
#include "backlog.hpp"
#include "failure_line.hpp"
#include "listener.hpp"
#include "output_line.hpp"
#include "usable_cpus.h"
#include "worker_pool.hpp"

namespace {

constexpr std::uint16_t kPort = 2000;

// The server sets no limit of its own on connections, so it takes every
// descriptor its hard limit allows.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main() {
  ::tzset();
  raiseOpenFileLimit();

  const server::ListenFamily family = server::chooseListenFamily();
  const server::Listener listener = server::openListener(family, kPort, server::systemBacklog());
  if (listener.failedCall != nullptr) {
    server::reportFailure(
        server::failureText("listen", ":2000", listener.failedCall, listener.error));
    return 1;
  }

  const asio::ip::tcp protocol =
      family == server::ListenFamily::dualStackIpv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
  try {
    server::WorkerPool workers(usableCpuCount(), protocol);
    server::writeLine(STDOUT_FILENO, "Serving on port 2000\n");
    server::runAcceptLoop(listener.fd, server::boundAddress(listener.fd), workers);
  } catch (const std::system_error& failure) {
    // Only the start of the workers throws: their event queues need descriptors.
    server::reportFailure("start workers: " + server::errorDescription(failure.code().value()));
    ::_exit(1);
  }
}
