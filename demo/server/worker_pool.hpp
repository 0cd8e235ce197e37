// The workers: one io_context and one thread per usable CPU.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "executor.hpp"
#include "heap_trim.hpp"
#include "peer_address.hpp"
#include "trim_thread.hpp"

namespace server {

// One worker owns every socket it is handed: only its own thread reads,
// writes or closes them, which is what lets its io_context run without
// per-socket locks.
class Worker {
 public:
  // Throws std::system_error when out of descriptors.
  Worker(asio::ip::tcp protocol, TrimThread& trimmer);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the worker's thread. Each renewal of its io_context moves the
  // worker to a fresh thread; the worker runs until the process ends.
  void start();

  // Hands over an accepted connection from the accepting thread: posts `fd`
  // to the worker, which wraps it and starts its echo task. Cost: one post and
  // an uncontended lock; waits only while the worker is replacing an idle
  // io_context (microseconds).
  void take(int fd, const PeerAddress& peer);

 private:
  // One io_context of the worker with what is bound to it.
  struct Loop {
    // `lastTrim`: when the loop this one replaces last trimmed the heap.
    Loop(Worker& worker, std::chrono::steady_clock::time_point lastTrim);
    asio::io_context context;
    asio::executor_work_guard<Executor> work;
    HeapTrim trim;
  };

  void run();    // the worker's thread: runs its loops, handing over to a new thread on renewal
  bool renew();  // on the worker's thread: retires an idle loop for a fresh one
  bool moveToNewThread();  // after a renewal: starts the thread for the next loop

  asio::ip::tcp protocol_;
  TrimThread& trimmer_;
  // Between the accepting thread and a renewal; never taken on the echo path.
  std::mutex mutex_;
  std::condition_variable renewed_;
  std::unique_ptr<Loop> loop_;  // replaced only by the worker's thread, under mutex_
  std::unique_ptr<Loop> next_;  // the replacement, while loop_ winds down
  std::size_t handedOver_ = 0;  // posted to loop_ and not begun yet; under mutex_
  bool renewing_ = false;       // under mutex_
  std::thread thread_;          // the thread running loop_; set by the previous one
  std::thread retired_;         // the previous thread, joined by its successor
};

class WorkerPool {
 public:
  // `count` workers (at least one), their threads started. Throws
  // std::system_error when the descriptors or threads cannot be had.
  WorkerPool(std::size_t count, asio::ip::tcp protocol);

  // Hands `fd` to the next worker in turn.
  void take(int fd, const PeerAddress& peer);

 private:
  TrimThread trimmer_;  // before the workers, which use it
  std::unique_ptr<std::unique_ptr<Worker>[]> workers_;
  std::size_t count_;
  std::size_t next_ = 0;
};

}  // namespace server
