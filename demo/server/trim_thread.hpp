// The thread that gives freed heap memory back to the system.
#pragma once

#include <condition_variable>
#include <mutex>

namespace server {

// malloc_trim(0) walks every arena and madvises each free run of pages: after
// thousands of connections close it takes several milliseconds (9 ms median,
// 28 ms at worst, measured after 5,000). Run on a worker it would stall that
// worker's connections for as long, so it runs here, on a thread of its own
// that does nothing else. Requests that arrive during a trim are served by
// one more trim, not one each.
class TrimThread {
 public:
  TrimThread();  // starts the thread; throws std::system_error when it cannot
  TrimThread(const TrimThread&) = delete;
  TrimThread& operator=(const TrimThread&) = delete;

  // Asks for a trim soon. From any thread; cost: an uncontended lock and a
  // wake-up. Never waits for the trim.
  void request();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;  // under mutex_
};

}  // namespace server
