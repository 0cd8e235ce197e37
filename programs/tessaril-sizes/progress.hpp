// How far a long scan has got, shown on standard error when a person is
// watching it (standard error a terminal) and never otherwise, so that logs
// and pipes see no control characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessaril {

class Progress {
 public:
  Progress(std::string program, std::int64_t limit);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Shows "<program>: s = <reached> of <limit>" at most five times a second.
  void update(std::int64_t reached);
  // Takes the line away, before other output to the terminal and at the end.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::string program_;
  std::int64_t limit_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point next_;
};

}  // namespace tessaril
