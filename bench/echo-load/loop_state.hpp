// What the sessions of one event loop share: the run's clock, whether the
// window has closed, and the loop's counts. Touched only by the loop's own
// thread, except `progress`, which the main thread reads for its status line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "tally.hpp"

namespace echoload {

using Clock = std::chrono::steady_clock;

struct LoopState {
  Clock::time_point deadline = Clock::time_point::max();
  bool stopping = false;  // no new messages; outstanding ones still return and are checked
  Tally tally;
  std::atomic<std::uint64_t> progress{0};  // round trips so far
  std::size_t active = 0;                  // sessions that have not ended
  std::function<void()> allEnded;          // called when `active` drops to zero

  bool inWindow(Clock::time_point t) const { return t <= deadline; }

  void countRoundTrip(Clock::time_point sent, Clock::time_point now, std::uint64_t bytes) {
    if (!inWindow(now)) return;
    ++tally.roundTrips;
    tally.bytes += bytes;
    tally.latency.record(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - sent).count()));
    progress.store(tally.roundTrips, std::memory_order_relaxed);
  }

  void countBytes(Clock::time_point now, std::uint64_t bytes) {
    if (inWindow(now)) tally.bytes += bytes;
  }

  void sessionEnded() {
    if (--active == 0 && allEnded) allEnded();
  }
};

}  // namespace echoload
