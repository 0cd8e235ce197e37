#include "worker_pool.hpp"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include "echo_task.hpp"

namespace server {

// Each socket belongs to one worker, so the per-descriptor locks of the
// reactor are never needed; posting from the accept loop stays locked.
Worker::Worker(asio::ip::tcp protocol)
    : context_(ASIO_CONCURRENCY_HINT_UNSAFE_IO),
      work_(context_.get_executor()),
      trim_(context_.get_executor()),
      protocol_(protocol) {}

void Worker::start() {
  // The thread outlives every scope of main: the process ends by _exit or by a
  // signal, never by returning, so it is never joined.
  std::thread([this] { context_.run(); }).detach();
}

// The accepting thread registers the descriptor with the worker's reactor and
// hands over the wrapped socket; the worker then does every operation on it.
// Registration is locked even in an io_context without I/O locks, and the post
// publishes the socket to the worker. Registering here rather than on the
// worker matters for memory: the reactor keeps each descriptor's record (about
// 160 bytes) for reuse for the life of the process, and records made on a
// worker sit between that worker's 32 KiB buffers, each pinning a page that
// malloc_trim can then never give back. Made here they sit together.
void Worker::take(int fd, const PeerAddress& peer) {
  Socket socket(context_);
  asio::error_code error;
  socket.assign(protocol_, fd, error);
  if (error) {
    // The reactor could not take the descriptor (out of memory or of epoll
    // watches): the connection ends at once, with its notice as any other.
    writeNotice(peer);
    ::close(fd);
    return;
  }
  asio::post(context_, [this, connection = std::move(socket), peer]() mutable {
    asio::co_spawn(context_, echo(std::move(connection), peer, trim_), asio::detached);
  });
}

WorkerPool::WorkerPool(std::size_t count, asio::ip::tcp protocol)
    : workers_(new std::unique_ptr<Worker>[count == 0 ? 1 : count]),
      count_(count == 0 ? 1 : count) {
  for (std::size_t i = 0; i < count_; ++i) workers_[i] = std::make_unique<Worker>(protocol);
  for (std::size_t i = 0; i < count_; ++i) workers_[i]->start();
}

void WorkerPool::take(int fd, const PeerAddress& peer) {
  workers_[next_]->take(fd, peer);
  next_ = next_ + 1 == count_ ? 0 : next_ + 1;
}

}  // namespace server
