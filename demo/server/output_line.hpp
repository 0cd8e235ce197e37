// One line of standard output or standard error, written whole.
#pragma once

#include <unistd.h>

#include <string_view>

namespace server {

// Writes `line` (which ends in a line feed) with a single write(2), so that lines
// written by different threads never mix and a pipe or a file sees each one at
// once. The outcome is not examined: a failed write to a terminal or a file is
// ignored, and a write to a pipe whose reader has gone ends the process by
// SIGPIPE, whose default action the server keeps. Cost: one system call.
inline void writeLine(int fd, std::string_view line) {
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
}

}  // namespace server
