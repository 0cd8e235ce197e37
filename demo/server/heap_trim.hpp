// Gives freed connection buffers back to the system after a worker's
// connections drop.
#pragma once

#include <chrono>
#include <cstddef>

#include "executor.hpp"

namespace server {

// glibc keeps freed 32 KiB buffers in its heap; after a burst of connections
// closes, the server would hold them for good. Each worker counts its live
// connections and, when they fall to a quarter of their recent peak or to zero,
// calls malloc_trim(0) — at most once a second, deferred by a timer when a trim
// came too soon, and posted so that it runs after the handlers already ready
// rather than inside a connection's close. Used from its worker's thread only.
class HeapTrim {
 public:
  explicit HeapTrim(const Executor& executor);

  void opened();  // a connection of this worker started its copy
  void closed();  // one ended; may schedule a trim

 private:
  bool worthTrimming() const;
  void schedule();
  void trimNow();

  static constexpr std::chrono::seconds kMinInterval{1};

  Executor executor_;
  Timer timer_;
  std::size_t live_ = 0;
  std::size_t peak_ = 0;  // highest live_ since the last trim
  bool pending_ = false;  // a trim is posted or its timer armed
  std::chrono::steady_clock::time_point lastTrim_{};
};

}  // namespace server
