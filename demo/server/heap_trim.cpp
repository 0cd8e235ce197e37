#include "heap_trim.hpp"

#include <malloc.h>

#include <asio/post.hpp>

namespace server {
namespace {

// The sanitizers replace malloc with allocators of their own; glibc's
// malloc_trim would then walk arenas that malloc never set up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif
#else
constexpr bool kGlibcHeap = true;
#endif

}  // namespace

void trimHeap() {
  if (kGlibcHeap) ::malloc_trim(0);
}

HeapTrim::HeapTrim(const Executor& executor, std::function<bool()> renew)
    : executor_(executor), timer_(executor), renew_(std::move(renew)) {}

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
  return peak_ > live_ && live_ * 4 <= peak_;
}

void HeapTrim::schedule() {
  pending_ = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTrim_ >= kMinInterval) {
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
  trimHeap();
  lastTrim_ = std::chrono::steady_clock::now();
  peak_ = live_;
}

}  // namespace server
