// Where freed connection memory goes back to the system, away from the echo.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <thread>

namespace tessaril::server {

// One thread of its own that joins the threads of retired workers and gives
// the heap's free pages back to the system (malloc_trim). A trim walks every
// arena and takes milliseconds after thousands of connections; on a worker
// it would stall that worker's connections for as long. Trims asked for while
// one is queued are served by that one.
class Reclaimer {
 public:
  // Starts the thread. Throws std::system_error when it cannot be had.
  Reclaimer();
  // Finishes what is queued and joins the thread.
  ~Reclaimer();
  Reclaimer(const Reclaimer&) = delete;
  Reclaimer& operator=(const Reclaimer&) = delete;

  // Joins `finished` (a thread at its end or about to be), then trims. From
  // the supervisor's thread. Cost: one post; never waits, except without
  // memory for the post: `finished` is then joined here, and not trimmed for.
  void joinAndTrim(std::thread finished) noexcept;
  // Trims soon. From any thread. Cost: one post; never waits. Without memory
  // for the post, nothing is done.
  void trim() noexcept;

 private:
  void trimUnlessQueued();

  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_{context_.get_executor()};
  std::atomic<int> trimsQueued_{0};
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace tessaril::server
