// When a worker's memory goes back to the system: the decision, apart from
// the threads that carry it out.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace tessaril::server {

// What to do about a worker's memory after its connections fell.
enum class Reclaim {
  none,   // nothing: the connections came back meanwhile
  defer,  // review again once kReclaimInterval has passed since the last trim or renewal
  trim,   // give the heap's free pages back to the system
  renew,  // replace the worker's generation (event loop and thread), then trim
};

// A peak of live connections worth a new generation once they have all closed.
inline constexpr std::size_t kRenewalPeak = 16;
// Trims and renewals of one worker are at least this far apart.
inline constexpr std::chrono::seconds kReclaimInterval{1};

// The decision for a worker with `live` connections now, `peak` at most since
// its last trim, `renewalPeak` at most in its current generation, and
// `sinceLast` since its last trim or renewal: none unless live fell to a
// quarter of the peak or below; defer within kReclaimInterval of the last;
// renew when none is left after a renewal peak of kRenewalPeak or more; trim
// otherwise. A pure function.
Reclaim decide(std::size_t live, std::size_t peak, std::size_t renewalPeak,
               std::chrono::steady_clock::duration sinceLast);

// The live count at or below which a connection's end asks for a review:
// a quarter of `peak`; -1 (never) when the peak is 0.
std::ptrdiff_t drainMark(std::size_t peak);

// One worker's memory bookkeeping around decide(): the peaks and the time of
// the last trim. Kept by the supervisor's thread alone; cheap, never fails.
class MemoryPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection was handed over, leaving `live` on the worker. Returns the
  // new drain mark when the peak rose, nothing when it stays.
  std::optional<std::ptrdiff_t> taken(std::size_t live);
  // decide() for `live` at `now`. On trim or renew the period starts over:
  // the peak becomes `live` and the interval runs from `now`.
  Reclaim review(std::size_t live, Clock::time_point now);
  // The worker's generation was replaced: its renewal peak starts at 0.
  void renewed() { renewalPeak_ = 0; }

  std::ptrdiff_t drainMark() const { return tessaril::server::drainMark(peak_); }
  Clock::time_point nextReview() const { return last_ + kReclaimInterval; }  // for a deferral

 private:
  std::size_t peak_ = 0;         // highest live count since the last trim
  std::size_t renewalPeak_ = 0;  // highest live count of the current generation
  Clock::time_point last_{};     // the last trim or renewal
};

}  // namespace tessaril::server
