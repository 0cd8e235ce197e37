#include "dial.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace tessaril::client {
namespace {

std::string lowerCase(const char* text) {
  std::string lower(text == nullptr ? "unknown error" : text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string errorReason(int error) {
  const char* description = ::strerrordesc_np(error);
  return description ? lowerCase(description) : "error " + std::to_string(error);
}

}  // namespace

Dialed dial(const char* host, const char* port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host, port, &hints, &found);
  if (resolved != 0) {
    return {-1, resolved == EAI_SYSTEM ? errorReason(errno) : lowerCase(::gai_strerror(resolved))};
  }

  Dialed result{-1, "no address"};
  for (const addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
    const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                            candidate->ai_protocol);
    if (fd < 0) {
      result.reason = errorReason(errno);
      continue;
    }
    int connected;
    do {
      connected = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen);
    } while (connected != 0 && errno == EINTR);
    if (connected == 0) {
      result = {fd, {}};
      break;
    }
    result.reason = errorReason(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return result;
}

}  // namespace tessaril::client
