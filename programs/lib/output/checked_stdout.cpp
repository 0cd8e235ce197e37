/*
 * Collects output in a fixed buffer and passes it to descriptor 1 with plain write calls, so that
 * the errno of a failure can be kept. Full buffers, flushes and oversized pieces all end in
 * writeAll, which refuses further work once an error is recorded. finish reads that error after
 * its own flush, so it belongs after the last output.
 */
#include "checked_stdout.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tessaril {

CheckedStdout::CheckedStdout() : stream_(&buffer_) {}

int CheckedStdout::finish(std::string_view program) {
  stream_.flush();
  if (buffer_.error() == 0) return 0;
  const std::string line =
      std::string(program) + ": write error: " + std::strerror(buffer_.error()) + "\n";
  std::fputs(line.c_str(), stderr);
  return 1;
}

CheckedStdout::Buffer::Buffer() {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

CheckedStdout::Buffer::int_type CheckedStdout::Buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int CheckedStdout::Buffer::sync() {
  return drain() ? 0 : -1;
}

std::streamsize CheckedStdout::Buffer::xsputn(const char* data, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, size);
    // pbump takes an int; the count fits because it is at most the room left, 65536 bytes.
    pbump(static_cast<int>(count));
    return count;
  }
  // Larger than the room left: out with what is buffered, then the piece
  // itself without copying it.
  if (!drain() || !writeAll(data, size)) return 0;
  return count;
}

bool CheckedStdout::Buffer::drain() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  // Resetting the pointers leaves the bytes in place for the write below, and empties the buffer
  // even when that write fails.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return writeAll(buffer_.data(), size);
}

bool CheckedStdout::Buffer::writeAll(const char* data, std::size_t count) {
  if (error_ != 0) return false;
  while (count > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;  // 0 for a non-empty write: no progress possible
      return false;
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace tessaril
