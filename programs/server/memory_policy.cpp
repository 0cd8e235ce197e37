/*
 * Weighs a worker's live connections against peaks that taken() raises; review() starts a new
 * period only when it decides on a trim or renewal, so a deferral leaves nextReview() where it
 * was.
 */
#include "memory_policy.hpp"

namespace tessaril::server {

Reclaim decide(std::size_t live, std::size_t peak, std::size_t renewalPeak,
               std::chrono::steady_clock::duration sinceLast) {
  // With a peak of 40, 10 live go on (40 > 40 is false) and 11 stop here (44 > 40).
  if (peak <= live || live * 4 > peak) return Reclaim::none;
  if (sinceLast < kReclaimInterval) return Reclaim::defer;
  if (live == 0 && renewalPeak >= kRenewalPeak) return Reclaim::renew;
  return Reclaim::trim;
}

std::ptrdiff_t drainMark(std::size_t peak) {
  return peak == 0 ? -1 : static_cast<std::ptrdiff_t>(peak / 4);
}

std::optional<std::ptrdiff_t> MemoryPolicy::taken(std::size_t live) {
  if (live > renewalPeak_) renewalPeak_ = live;
  if (live <= peak_) return std::nullopt;
  peak_ = live;
  return drainMark();
}

Reclaim MemoryPolicy::review(std::size_t live, Clock::time_point now) {
  const Reclaim decision = decide(live, peak_, renewalPeak_, now - last_);
  if (decision == Reclaim::trim || decision == Reclaim::renew) {
    last_ = now;
    peak_ = live;
  }
  return decision;
}

}  // namespace tessaril::server
