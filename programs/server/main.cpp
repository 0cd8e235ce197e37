// server: echoes every byte a client sends on TCP port 2000 back to it.
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "accept_loop.hpp"
#include "backlog.hpp"
#include "echo_traffic/echo_port.hpp"
#include "failure_line.hpp"
#include "line_queue.hpp"
#include "listener.hpp"
#include "sanitizer_build.hpp"
#include "standard_streams.hpp"
#include "usable_cpus.h"
#include "workers.hpp"

namespace {

// The server sets no limit of its own on connections, so it takes every
// descriptor its hard limit allows.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The stack of each thread the server starts (workers, stream writers,
// reclaimer): none of them recurses or keeps large frames, and under an
// address-space limit glibc's default of 8 MiB each would take the room of
// hundreds of connections. Sanitized builds keep the default.
constexpr std::size_t kThreadStack = std::size_t{256} << 10;

void setThreadStacks() {
  if (tessaril::sanitizers::kShadowMemory) return;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, kThreadStack) == 0) {
    ::pthread_setattr_default_np(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
}

// Room for the failure lines of a few seconds of back-off while nobody reads
// standard error.
constexpr std::size_t kErrorCapacity = std::size_t{64} << 10;

// The supervisor's parts, started in order; the first to fail stops and
// joins those before it.
struct Server {
  Server(int listenFd, asio::ip::tcp protocol)
      // A standard error nobody reads loses its lines, never the server.
      : errors(STDERR_FILENO, kErrorCapacity, "Standard error", {},
               tessaril::server::LineQueue::BrokenPipe::dropsLine),
        lines(STDOUT_FILENO, tessaril::server::LineQueue::kCapacity, "Standard output",
              [this](int error) {
                tessaril::server::queueFailure(errors, "write standard output", error);
              }),
        workers(supervisor, usableCpuCount(), lines),
        accepting(supervisor, listenFd, protocol, tessaril::server::boundAddress(listenFd), workers,
                  lines, errors) {}

  asio::io_context supervisor{1};      // the main thread's event loop
  tessaril::server::LineQueue errors;  // standard error, once the server runs
  tessaril::server::LineQueue lines;   // standard output
  tessaril::server::Workers workers;
  tessaril::server::AcceptLoop accepting;
};

}  // namespace

// Past the start, only a fault in the server itself can throw out of the
// supervisor's loop; the abort std::terminate then makes is the report.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main() {
  // Before anything opens a descriptor, so that none lands on 0, 1 or 2.
  tessaril::standard_streams::openMissing();
  // One heap for every thread. glibc gives threads arenas of their own, and
  // malloc_trim returns the free top of the main arena only: the top of each
  // other arena, where a worker's connections were, would stay resident after
  // a load. The echo path allocates only per connection, so the shared lock
  // is taken per connection, not per read.
  ::mallopt(M_ARENA_MAX, 1);
  ::tzset();
  raiseOpenFileLimit();
  setThreadStacks();

  const tessaril::server::ListenFamily family = tessaril::server::chooseListenFamily();
  const tessaril::server::Listener listener = tessaril::server::openListener(
      family, echotraffic::kEchoPort, tessaril::server::systemBacklog());
  if (listener.failedCall != nullptr) {
    tessaril::server::reportFailure(
        tessaril::server::failureText("listen", ":" + std::to_string(echotraffic::kEchoPort),
                                      listener.failedCall, listener.error));
    return 1;
  }

  const asio::ip::tcp protocol = family == tessaril::server::ListenFamily::dualStackIpv6
                                     ? asio::ip::tcp::v6()
                                     : asio::ip::tcp::v4();
  std::unique_ptr<Server> running;
  try {
    running = std::make_unique<Server>(listener.fd, protocol);
  } catch (const std::system_error& failure) {
    tessaril::server::reportFailure("start workers: " +
                                    tessaril::server::errorDescription(failure.code().value()));
    return 1;
  } catch (const std::bad_alloc&) {
    tessaril::server::reportFailure("start workers: " + tessaril::server::errorDescription(ENOMEM));
    return 1;
  }
  running->lines.push(std::string(echotraffic::kServingLine) + "\n");
  // Runs for as long as the process: accepting always has a wait or a pause
  // pending, and the process ends by a signal or by _exit after a failure.
  running->supervisor.run();
}
