#include "reclaimer.hpp"

#include <malloc.h>

#include <asio/post.hpp>
#include <new>

#include "sanitizer_build.hpp"

namespace tessaril::server {
namespace {

// Under a sanitizer's allocator glibc's malloc_trim would walk arenas that
// malloc never set up.
constexpr bool kGlibcHeap = !tessaril::sanitizers::kShadowMemory;

// A thread at its end, joined when its holder goes: a handler that is never
// run (its post failed) joins the thread as it is destroyed, so that no
// joinable std::thread is ever destroyed.
struct Joining {
  explicit Joining(std::thread finished) : thread(std::move(finished)) {}
  Joining(Joining&&) noexcept = default;
  Joining& operator=(Joining&&) = delete;
  Joining(const Joining&) = delete;
  Joining& operator=(const Joining&) = delete;
  ~Joining() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

}  // namespace

Reclaimer::Reclaimer() : thread_([this] { context_.run(); }) {}

Reclaimer::~Reclaimer() {
  work_.reset();
  thread_.join();
}

void Reclaimer::joinAndTrim(std::thread finished) noexcept {
  ++trimsQueued_;
  try {
    asio::post(context_, [this, ending = Joining{std::move(finished)}]() mutable {
      ending.thread.join();
      trimUnlessQueued();
    });
  } catch (const std::bad_alloc&) {
    --trimsQueued_;  // the handler, gone with the exception, joined the thread as it went
  }
}

void Reclaimer::trim() noexcept {
  ++trimsQueued_;
  try {
    asio::post(context_, [this] { trimUnlessQueued(); });
  } catch (const std::bad_alloc&) {
    --trimsQueued_;
  }
}

void Reclaimer::trimUnlessQueued() {
  // The last trim queued does the work of those before it.
  if (--trimsQueued_ == 0 && kGlibcHeap) ::malloc_trim(0);
}

}  // namespace tessaril::server
