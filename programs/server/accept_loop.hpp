// Accepting on the supervisor's event loop: announce, hand to a worker.
#pragma once

#include <asio/basic_socket_acceptor.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <string>

#include "executor.hpp"
#include "line_queue.hpp"
#include "workers.hpp"

namespace tessaril::server {

// The pause after an accept that failed for want of descriptors or memory:
// 5 ms, doubling up to 1 s, back to 5 ms after the next success.
class AcceptBackoff {
 public:
  std::chrono::milliseconds next();  // the pause to take now; doubles the one after
  void reset() { delay_ = kFirst; }

  static constexpr std::chrono::milliseconds kFirst{5};
  static constexpr std::chrono::milliseconds kLast{1000};

 private:
  std::chrono::milliseconds delay_ = kFirst;
};

// Accepts on `listenFd` (a listener of `protocol`) for as long as the
// supervisor's event loop runs: queues "Accepted client" on `lines`, switches
// TCP no-delay on and hands the connection to the next worker. A connection
// aborted before it was taken is skipped silently. When the process or the
// system runs out of descriptors or memory (in accept4, or for the
// hand-over, which then closes that connection), queues the failure line
// (naming `localAddress`) on `errors` and pauses accepting on a timer, one
// line per pause, while the open connections and the supervisor's other work
// go on; any other failure queues the line and ends the process with status
// 1 once the lines are out (200 ms at most). Never waits on either stream.
// Without memory even for its own timer or wait, the loop pauses by sleeping
// on the supervisor's thread and tries again.
class AcceptLoop {
 public:
  // Starts waiting for connections. Throws std::system_error when the event
  // loop cannot watch the listener.
  AcceptLoop(asio::io_context& supervisor, int listenFd, asio::ip::tcp protocol,
             const std::string& localAddress, Workers& workers, LineQueue& lines,
             LineQueue& errors);

 private:
  enum class Resume { whenReadable, afterPause, afterOthers };

  void acceptWaiting();      // accepts what is queued, a bounded batch at a time
  void resume(Resume when);  // arms the next acceptWaiting

  asio::basic_socket_acceptor<asio::ip::tcp, Executor> acceptor_;
  Timer pause_;
  AcceptBackoff backoff_;
  const std::string acceptCall_;    // "accept tcp <local>: accept4"
  const std::string handOverCall_;  // "accept tcp <local>: hand-over"
  Workers& workers_;
  LineQueue& lines_;
  LineQueue& errors_;
};

}  // namespace tessaril::server
