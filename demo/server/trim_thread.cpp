#include "trim_thread.hpp"

#include <malloc.h>

#include <thread>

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

TrimThread::TrimThread() {
  // Lives as long as the process, like the workers, and is never joined.
  std::thread([this] { run(); }).detach();
}

void TrimThread::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

void TrimThread::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return requested_; });
      requested_ = false;
    }
    if (kGlibcHeap) ::malloc_trim(0);
  }
}

}  // namespace server
