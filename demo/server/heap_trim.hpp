// Gives freed connection memory back to the system after a worker's
// connections drop.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "executor.hpp"
#include "trim_thread.hpp"

namespace server {

// glibc keeps freed 32 KiB buffers in its heap; after a burst of connections
// closes, the server would hold them for good. Each worker counts its live
// connections and, when they fall to a quarter of their recent peak or to zero,
// asks the TrimThread for a malloc_trim(0) — at most once a second, deferred by
// a timer when a trim came too soon. When a large peak has fallen to zero it
// first offers `renew` the chance to replace the worker's io_context (whose
// reactor keeps a record per descriptor it ever held at once) and its thread
// (whose glibc cache keeps small blocks scattered); when `renew`
// takes it, the worker asks for the trim after the replacement instead. Used
// from its worker's thread only.
class HeapTrim {
 public:
  // `renew` returns true when it has retired the io_context this trim runs on.
  // `lastTrim` carries the rate limit over from the io_context this one renews.
  HeapTrim(const Executor& executor, TrimThread& trimmer, std::function<bool()> renew,
           std::chrono::steady_clock::time_point lastTrim);

  void opened();  // a connection of this worker started its copy
  void closed();  // one ended; may schedule a trim

  // A peak worth a new io_context and thread (at most one a second, with the trims).
  static constexpr std::size_t kRenewalPeak = 16;

 private:
  bool worthTrimming() const;
  void schedule();
  void trimNow();

  static constexpr std::chrono::seconds kMinInterval{1};

  Executor executor_;
  Timer timer_;
  TrimThread& trimmer_;
  std::function<bool()> renew_;
  std::size_t live_ = 0;
  std::size_t peak_ = 0;         // highest live_ since the last trim
  std::size_t renewalPeak_ = 0;  // highest live_ since this io_context began
  bool pending_ = false;         // a trim is posted or its timer armed
  std::chrono::steady_clock::time_point lastTrim_{};
};

}  // namespace server
