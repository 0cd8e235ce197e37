#include "reclaimer.hpp"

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

Reclaimer::Reclaimer() : thread_([this] { context_.run(); }) {}

Reclaimer::~Reclaimer() {
  work_.reset();
  thread_.join();
}

void Reclaimer::joinAndTrim(std::thread finished) {
  ++trimsQueued_;
  asio::post(context_, [this, finished = std::move(finished)]() mutable {
    finished.join();
    trimUnlessQueued();
  });
}

void Reclaimer::trim() {
  ++trimsQueued_;
  asio::post(context_, [this] { trimUnlessQueued(); });
}

void Reclaimer::trimUnlessQueued() {
  // The last trim queued does the work of those before it.
  if (--trimsQueued_ == 0 && kGlibcHeap) ::malloc_trim(0);
}

}  // namespace server
