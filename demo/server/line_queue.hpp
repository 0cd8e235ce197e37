// The server's standard output: lines queued by any thread, written by one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace server {

// A bounded queue of whole lines and the one thread that writes them to a
// descriptor, so that accepting and echoing never wait on a slow or blocked
// reader. Lines are written in the order they were queued, each with one
// write(2) of the whole line (continued if the system takes only part of it).
// When the queue is full a line is dropped and counted; once there is room
// again, the next line queued (or the writer, when nothing else comes) first
// writes droppedLine(count) in the place of the lines lost. Failed writes are
// not examined, except that a pipe whose reader has gone ends the process by
// SIGPIPE, whose default action the server keeps.
class LineQueue {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;  // bytes queued at most

  // Starts the writer thread on `fd`; `capacity` bytes of lines may wait for
  // it. Throws std::system_error when the thread cannot be started.
  explicit LineQueue(int fd, std::size_t capacity = kCapacity);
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

  // "Standard output fell behind: N lines dropped\n".
  static std::string droppedLine(std::uint64_t count);

 private:
  void run();
  void appendDroppedLine();  // under mutex_

  const int fd_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;     // lines or a stop for the writer
  std::condition_variable written_;  // the writer finished a batch
  std::string pending_;              // whole lines not yet taken by the writer
  std::uint64_t dropped_ = 0;        // lines lost since the last droppedLine
  bool writing_ = false;             // the writer holds a batch
  bool stopping_ = false;
  std::thread writer_;  // last: starts once the members above exist
};

}  // namespace server
