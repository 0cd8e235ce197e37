// The main thread's loop: accept, announce, hand to a worker.
#pragma once

#include <chrono>
#include <string>

#include "worker_pool.hpp"

namespace server {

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

// Accepts on `listenFd` forever: writes "Accepted client", switches TCP
// no-delay on and hands the connection to the next worker. A connection
// aborted before it was taken is skipped silently. When the process or the
// system runs out of descriptors or memory, writes the failure line (naming
// `localAddress`) and pauses accepting, one line per pause, while the open
// connections go on; any other failure writes the line and ends the process
// with status 1. Never returns.
[[noreturn]] void runAcceptLoop(int listenFd, const std::string& localAddress, WorkerPool& workers);

}  // namespace server
