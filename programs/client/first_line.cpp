#include "first_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaril::client {

void readFirstLine(int fd) {
  char buffer[kReplyBufferSize];
  std::size_t held = 0;
  for (;;) {
    if (held == sizeof buffer) held = 0;  // a line longer than the buffer
    const ssize_t received = ::read(fd, buffer + held, sizeof buffer - held);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return;  // end of stream or failure: the reply ends here
    const auto count = static_cast<std::size_t>(received);
    if (std::memchr(buffer + held, '\n', count) != nullptr) return;
    held += count;
  }
}

}  // namespace tessaril::client
