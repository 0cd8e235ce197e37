/*
 * Turns the kernel's somaxconn text into a listen backlog from 1 to kMaxBacklog, falling back to
 * kFallbackBacklog when no usable number is found.
 */
#include "backlog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

namespace tessaril::server {

int backlogFromSetting(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return kFallbackBacklog;
  text.remove_prefix(first);
  const auto end = text.find_first_of(" \t\n");
  const std::string_view field = text.substr(0, end);

  std::uint64_t value = 0;
  const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Tested before the range error, because from_chars moves past all the digits even on overflow:
  // "128k" and "-1" stop short and fall back here, while a number too long for 64 bits goes on to
  // the cap.
  if (rest != field.data() + field.size()) return kFallbackBacklog;  // not all digits
  if (error == std::errc::result_out_of_range) return kMaxBacklog;   // positive, only huge
  if (error != std::errc{} || value == 0) return kFallbackBacklog;
  return value > kMaxBacklog ? kMaxBacklog : static_cast<int>(value);
}

int systemBacklog() {
  const int fd = ::open("/proc/sys/net/core/somaxconn", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kFallbackBacklog;
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  if (n <= 0) return kFallbackBacklog;
  return backlogFromSetting(std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace tessaril::server
