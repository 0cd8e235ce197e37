// The workers: one io_context and one thread per usable CPU.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>
#include <thread>

#include "executor.hpp"
#include "heap_trim.hpp"
#include "peer_address.hpp"

namespace server {

// One worker owns every socket it is handed: only its own thread reads,
// writes or closes them, which is what lets its io_context run without
// per-socket locks.
class Worker {
 public:
  explicit Worker(asio::ip::tcp protocol);  // throws std::system_error when out of descriptors
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the worker's thread; it runs until the process ends.
  void start();

  // Hands over an accepted connection from the accepting thread: registers
  // `fd` with the worker's reactor and posts it to the worker, which starts its
  // echo task. Cost: one epoll_ctl and one post. Never blocks on the worker.
  void take(int fd, const PeerAddress& peer);

 private:
  asio::io_context context_;
  asio::executor_work_guard<Executor> work_;
  HeapTrim trim_;
  asio::ip::tcp protocol_;
};

class WorkerPool {
 public:
  // `count` workers (at least one), their threads started. Throws
  // std::system_error when the descriptors or threads cannot be had.
  WorkerPool(std::size_t count, asio::ip::tcp protocol);

  // Hands `fd` to the next worker in turn.
  void take(int fd, const PeerAddress& peer);

 private:
  std::unique_ptr<std::unique_ptr<Worker>[]> workers_;
  std::size_t count_;
  std::size_t next_ = 0;
};

}  // namespace server
