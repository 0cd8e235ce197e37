/*
 * A SIGINT is turned into a stop request in two steps, since a signal handler may safely do little
 * more than set a lock-free flag. The handler sets that flag and passes the signal on to the
 * handler it replaced, while a helper thread polls the flag and calls request_stop. The destructor
 * undoes the setup in order: handler, thread, then state.
 */
#include "interruptible.hpp"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace tessarilkex::python::interruption {
namespace {

// How often the watching thread looks for the signal.
constexpr std::chrono::milliseconds kPoll{20};

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
struct sigaction previous {};

// Marks the signal, then does what the handler it replaced does.
void onInterrupt(int signal, siginfo_t* info, void* context) {
  signalled.store(true, std::memory_order_relaxed);
  // The flag tells which member is valid: sa_sigaction and sa_handler may share storage.
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal, info, context);
  } else {
    previous.sa_handler(signal);
  }
}

}  // namespace

struct Watch::State {
  std::stop_source source;
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread watcher;
};

Watch::Watch(std::stop_source source, bool watched) : state_(nullptr) {
  if (!watched) return;
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0) return;
  const bool function = (current.sa_flags & SA_SIGINFO) != 0 ||
                        (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
  if (!function) return;
  auto* state = new (std::nothrow) State{std::move(source), {}, {}, false, {}};
  if (state == nullptr) return;
  try {
    state->watcher = std::thread([state] {
      std::unique_lock<std::mutex> held(state->lock);
      while (!state->done) {
        if (signalled.load(std::memory_order_relaxed)) {
          state->source.request_stop();
          return;
        }
        // Waiting releases the lock, so the destructor can set done; the timeout is needed because
        // the handler never notifies.
        state->wake.wait_for(held, kPoll);
      }
    });
  } catch (const std::system_error&) {
    delete state;
    return;
  }
  signalled.store(false, std::memory_order_relaxed);
  // Filled in before our handler is installed, which reads it on its first signal.
  previous = current;
  struct sigaction ours {};
  ours.sa_sigaction = &onInterrupt;
  ours.sa_mask = current.sa_mask;
  // With SA_RESETHAND kept, the first SIGINT would restore the default action, and a second would
  // end the process.
  ours.sa_flags = (current.sa_flags & ~SA_RESETHAND) | SA_SIGINFO;
  sigaction(SIGINT, &ours, nullptr);
  state_ = state;
}

Watch::~Watch() {
  if (state_ == nullptr) return;
  // The handler it replaced is put back first: nothing calls ours after.
  sigaction(SIGINT, &previous, nullptr);
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->done = true;
  }
  state_->wake.notify_one();
  // The thread uses state_ through a raw pointer, so it must finish before the delete.
  state_->watcher.join();
  delete state_;
}

}  // namespace tessarilkex::python::interruption
