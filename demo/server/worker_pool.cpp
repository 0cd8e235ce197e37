#include "worker_pool.hpp"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <system_error>
#include <thread>

#include "echo_task.hpp"

namespace server {

// Each socket belongs to one worker, so the per-descriptor locks of the
// reactor are never needed; posting from the accept loop stays locked.
Worker::Loop::Loop(Worker& worker, std::chrono::steady_clock::time_point lastTrim)
    : context(ASIO_CONCURRENCY_HINT_UNSAFE_IO),
      work(context.get_executor()),
      trim(
          context.get_executor(), worker.trimmer_, [&worker] { return worker.renew(); }, lastTrim) {
}

Worker::Worker(asio::ip::tcp protocol, TrimThread& trimmer)
    : protocol_(protocol),
      trimmer_(trimmer),
      loop_(std::make_unique<Loop>(*this, std::chrono::steady_clock::time_point{})) {}

void Worker::start() {
  // The worker outlives every scope of main: the process ends by _exit or by
  // a signal, never by returning, so its last thread is never joined.
  thread_ = std::thread([this] { run(); });
}

// The accepting thread only posts the raw descriptor: the worker wraps it
// itself, since the reactor's record of a descriptor is touched without a
// lock and, once freed, is reused for the next descriptor registered with
// the same reactor; only the worker's own thread may do that.
void Worker::take(int fd, const PeerAddress& peer) {
  std::unique_lock lock(mutex_);
  renewed_.wait(lock, [this] { return !renewing_; });
  Loop& loop = *loop_;
  ++handedOver_;
  asio::post(loop.context, [this, &loop, fd, peer] {
    {
      std::lock_guard begun(mutex_);
      --handedOver_;
    }
    Socket socket(loop.context);
    asio::error_code error;
    socket.assign(protocol_, fd, error);
    if (error) {
      // The reactor could not take the descriptor (out of memory or of epoll
      // watches): the connection ends at once, with its notice as any other.
      writeNotice(peer);
      ::close(fd);
      return;
    }
    // Counted here, in the same handler, so that no renewal can slip in
    // between the hand-over and the task's start.
    loop.trim.opened();
    asio::co_spawn(loop.context, echo(std::move(socket), peer, loop.trim), asio::detached);
  });
}

// Called by the loop's HeapTrim when it has no connection left. The fresh
// loop is made first, so that a worker short of descriptors keeps its old one
// rather than ending up with none.
bool Worker::renew() {
  try {
    // The replacement trims right after it takes over; it counts as this trim.
    next_ = std::make_unique<Loop>(*this, std::chrono::steady_clock::now());
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  if (handedOver_ != 0) {  // a connection is on its way to this loop
    next_.reset();
    return false;
  }
  renewing_ = true;
  loop_->work.reset();  // run() returns once the handler that called us has
  return true;
}

void Worker::run() {
  for (;;) {
    loop_->context.run();
    // Only a renewal lets run() return: the loop has no connection, timer or
    // posted hand-over left.
    std::unique_ptr<Loop> spent;
    {
      std::lock_guard lock(mutex_);
      spent = std::move(loop_);
      loop_ = std::move(next_);
      renewing_ = false;
    }
    renewed_.notify_all();
    spent.reset();  // the reactor frees its records of every descriptor it held
    if (moveToNewThread()) return;
    trimmer_.request();
  }
}

// glibc caches small freed blocks per thread and gives them back only when
// the thread ends. Left cached, they lie scattered through the heap, hold on
// to the pages around them and keep a trim from returning the memory of
// connections long closed; so a renewed loop also gets a new thread, and the
// trim follows the old thread's end.
bool Worker::moveToNewThread() {
  retired_ = std::move(thread_);
  try {
    thread_ = std::thread([this] {
      retired_.join();
      trimmer_.request();
      run();
    });
    return true;
  } catch (const std::system_error&) {
    thread_ = std::move(retired_);  // no thread to be had: go on with this one
    return false;
  }
}

WorkerPool::WorkerPool(std::size_t count, asio::ip::tcp protocol)
    : workers_(new std::unique_ptr<Worker>[count == 0 ? 1 : count]),
      count_(count == 0 ? 1 : count) {
  for (std::size_t i = 0; i < count_; ++i)
    workers_[i] = std::make_unique<Worker>(protocol, trimmer_);
  for (std::size_t i = 0; i < count_; ++i) workers_[i]->start();
}

void WorkerPool::take(int fd, const PeerAddress& peer) {
  workers_[next_]->take(fd, peer);
  next_ = next_ + 1 == count_ ? 0 : next_ + 1;
}

}  // namespace server
