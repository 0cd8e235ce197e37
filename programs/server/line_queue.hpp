// The server's standard output: lines queued by any thread, written by one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tessaril::server {

// A bounded queue of whole lines and the one thread that writes them to a
// descriptor, so that accepting and echoing never wait on a slow or blocked
// reader. Lines are written in the order they were queued, each with one
// write(2) of the whole line (continued if the system takes only part of it).
// When the queue is full a line is dropped and counted; once there is room
// again, the next line queued (or the writer, when nothing else comes) first
// writes droppedLine(name, count) in the place of the lines lost. The first
// write that fails is handed to the queue's WriteFailed, once; writing goes
// on with the next line. A pipe whose reader has gone ends the process by
// SIGPIPE, whose default action the server keeps, unless the queue is made
// with BrokenPipe::dropsLine: its writer thread then keeps SIGPIPE blocked,
// and a line whose write fails (EPIPE included) is counted as lost.
class LineQueue {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;  // bytes queued at most

  // What a write to a pipe whose reader has gone does.
  enum class BrokenPipe {
    endsProcess,  // SIGPIPE with its default action (standard output)
    dropsLine,    // the line is lost and counted; the process goes on (standard error)
  };

  // Called on the writer thread with the errno of the first failed write.
  using WriteFailed = std::function<void(int error)>;

  // Starts the writer thread on `fd`, a stream called `name` in the dropped
  // lines' count ("Standard output"); `capacity` bytes of lines may wait for
  // it, `failed` (when set) hears of the first failed write, and
  // `brokenPipe` says what a pipe without reader does. Throws
  // std::system_error when the thread cannot be started, std::bad_alloc
  // without memory for the queue.
  explicit LineQueue(int fd, std::size_t capacity = kCapacity,
                     std::string_view name = "Standard output", WriteFailed failed = {},
                     BrokenPipe brokenPipe = BrokenPipe::endsProcess);
  // Writes what is queued and stops the writer; waits while a write blocks.
  ~LineQueue();
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  // Queues `line`, which ends in a line feed. From any thread. Cost: a short
  // lock and a copy; never waits for the descriptor and never allocates.
  void push(std::string_view line);

  // Waits until every queued line has been written, at most `limit`; false
  // when time ran out. For the moment before the process ends.
  bool flush(std::chrono::milliseconds limit);

  // Lines whose write failed, so far. From any thread.
  std::uint64_t lost() const { return lost_.load(std::memory_order_relaxed); }

  // "<name> fell behind: N lines dropped\n".
  static std::string droppedLine(std::string_view name, std::uint64_t count);

 private:
  void run();
  std::size_t reservation() const;  // the bytes each of the two buffers holds at most
  void appendDroppedLine();         // under mutex_

  const int fd_;
  const std::size_t capacity_;
  const std::string droppedHead_;  // "<name> fell behind: "
  const WriteFailed failed_;
  const BrokenPipe brokenPipe_;
  std::atomic<std::uint64_t> lost_{0};
  std::mutex mutex_;
  std::condition_variable wake_;     // lines or a stop for the writer
  std::condition_variable written_;  // the writer finished a batch
  std::string pending_;              // whole lines not yet taken by the writer
  std::uint64_t dropped_ = 0;        // lines lost since the last droppedLine
  bool writing_ = false;             // the writer holds a batch
  bool stopping_ = false;
  std::thread writer_;  // last: starts once the members above exist
};

}  // namespace tessaril::server
