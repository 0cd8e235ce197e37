/*
 * Decides from a worker's connection counts when to ask for a trim: closed() leaves at most one
 * trimNow pending, which checks the counts again before it offers a renewal or calls the
 * TrimThread. No lock guards the counts.
 */
#include "heap_trim.hpp"

#include <asio/post.hpp>

namespace server {
HeapTrim::HeapTrim(const Executor& executor, TrimThread& trimmer, std::function<bool()> renew,
                   std::chrono::steady_clock::time_point lastTrim)
    : executor_(executor),
      timer_(executor),
      trimmer_(trimmer),
      renew_(std::move(renew)),
      lastTrim_(lastTrim) {}

void HeapTrim::opened() {
  ++live_;
  if (live_ > peak_) peak_ = live_;
  if (live_ > renewalPeak_) renewalPeak_ = live_;
}

void HeapTrim::closed() {
  if (live_ > 0) --live_;
  if (!pending_ && worthTrimming()) schedule();
}

bool HeapTrim::worthTrimming() const {
  // With a peak of 16, 4 live connections qualify and 5 do not; the first test rules out a peak of
  // 0.
  return peak_ > live_ && live_ * 4 <= peak_;
}

void HeapTrim::schedule() {
  pending_ = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTrim_ >= kMinInterval) {
    // Posted, not called, so that a renewal never happens inside closed().
    asio::post(executor_, [this] { trimNow(); });
    return;
  }
  timer_.expires_at(lastTrim_ + kMinInterval);
  timer_.async_wait([this](const asio::error_code&) { trimNow(); });
}

void HeapTrim::trimNow() {
  pending_ = false;
  // Connections that opened meanwhile may have made the trim pointless.
  if (!worthTrimming()) return;
  // Nothing may touch this object after a renewal: its io_context is ending.
  if (live_ == 0 && renewalPeak_ >= kRenewalPeak && renew_()) return;
  trimmer_.request();
  lastTrim_ = std::chrono::steady_clock::now();
  // renewalPeak_ is not lowered here, so a burst trimmed in steps can still bring a renewal at
  // zero.
  peak_ = live_;
}

}  // namespace server
