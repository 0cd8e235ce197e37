#include "line_queue.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tessaril::server {
namespace {

constexpr std::string_view kFellBehind = " fell behind: ";
constexpr std::string_view kLinesDropped = " lines dropped\n";
constexpr std::size_t kCountDigitsMax = 20;  // of a 64-bit count

// Writes all of `line` to `fd`, in one write unless the system takes less.
// Returns 0, or the errno of the write that failed.
int writeWhole(int fd, std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n > 0) {
      line.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A descriptor left non-blocking by whoever started the server.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      return n < 0 ? errno : EIO;  // a write of nothing: the descriptor takes no more
    }
  }
  return 0;
}

}  // namespace

LineQueue::LineQueue(int fd, std::size_t capacity, std::string_view name, WriteFailed failed,
                     BrokenPipe brokenPipe)
    : fd_(fd),
      capacity_(capacity),
      droppedHead_(std::string(name).append(kFellBehind)),
      failed_(std::move(failed)),
      brokenPipe_(brokenPipe) {
  // Reserved once, so that queueing never allocates; untouched pages of the
  // reservation stay unmapped.
  pending_.reserve(reservation());
  writer_ = std::thread([this] { run(); });
}

LineQueue::~LineQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

std::string LineQueue::droppedLine(std::string_view name, std::uint64_t count) {
  return std::string(name).append(kFellBehind).append(std::to_string(count)).append(kLinesDropped);
}

std::size_t LineQueue::reservation() const {
  // The capacity and one count of dropped lines beyond it.
  return capacity_ + droppedHead_.size() + kCountDigitsMax + kLinesDropped.size();
}

void LineQueue::appendDroppedLine() {
  char digits[kCountDigitsMax];
  auto* const end = std::to_chars(digits, digits + sizeof digits, dropped_).ptr;
  // Within the reservation: the lines queued with it fit the capacity.
  pending_.append(droppedHead_).append(digits, end).append(kLinesDropped);
  dropped_ = 0;
}

void LineQueue::push(std::string_view line) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() + line.size() > capacity_) {
      ++dropped_;
      return;
    }
    if (dropped_ != 0) appendDroppedLine();
    pending_.append(line);
  }
  wake_.notify_one();
}

bool LineQueue::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, limit,
                           [this] { return pending_.empty() && dropped_ == 0 && !writing_; });
}

void LineQueue::run() {
  sigset_t brokenPipe;
  ::sigemptyset(&brokenPipe);
  ::sigaddset(&brokenPipe, SIGPIPE);
  // SIGPIPE of a failed write is sent to the writing thread; blocked here, it
  // stays pending on this thread alone and is taken back after the write.
  const bool keepsSigpipe = brokenPipe_ == BrokenPipe::dropsLine &&
                            ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr) == 0;
  std::string batch;
  batch.reserve(reservation());
  bool failureHeard = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty() || dropped_ != 0; });
    if (pending_.empty() && dropped_ != 0) appendDroppedLine();  // caught up: say what was lost
    if (pending_.empty() && stopping_) return;
    batch.swap(pending_);
    writing_ = true;
    lock.unlock();
    for (std::size_t start = 0; start < batch.size();) {
      const std::size_t end = batch.find('\n', start);
      const std::size_t next = end == std::string::npos ? batch.size() : end + 1;
      const int error = writeWhole(fd_, std::string_view(batch).substr(start, next - start));
      if (error != 0) lost_.fetch_add(1, std::memory_order_relaxed);
      if (error == EPIPE && keepsSigpipe) {
        const timespec now{};
        while (::sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
        }
      }
      if (error != 0 && !failureHeard) {
        failureHeard = true;
        if (failed_) failed_(error);
      }
      start = next;
    }
    batch.clear();
    lock.lock();
    writing_ = false;
    written_.notify_all();
  }
}

}  // namespace tessaril::server
