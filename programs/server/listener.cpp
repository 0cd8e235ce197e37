/*
 * Finds a usable socket family by test binds, then opens the listening socket in that family.
 * openListener sets the options, binds and listens in that order, and the first call to fail sends
 * its descriptor through failed(), which closes it and returns the call's name with errno.
 * boundAddress asks the kernel for the address the socket ended up with.
 */
#include "listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "peer_address.hpp"

namespace tessaril::server {
namespace {

// True when a socket of `domain` can be bound to `address` (of `length` bytes),
// with IPv6-only switched off for IPv6 sockets.
bool canBind(int domain, const sockaddr* address, socklen_t length) {
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool bound = true;
  if (domain == AF_INET6) {
    const int off = 0;
    bound = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0;
  }
  bound = bound && ::bind(fd, address, length) == 0;
  ::close(fd);
  return bound;
}

Listener failed(int fd, const char* call) {
  Listener result;
  result.failedCall = call;
  // Read before close(), which may overwrite errno.
  result.error = errno;
  if (fd >= 0) ::close(fd);
  return result;
}

}  // namespace

ListenFamily chooseListenFamily() {
  // sin_port stays 0, so the kernel picks a free port and a server already listening does not make
  // the probe fail.
  sockaddr_in loopback4{};
  loopback4.sin_family = AF_INET;
  loopback4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool hasIpv4 =
      canBind(AF_INET, reinterpret_cast<const sockaddr*>(&loopback4), sizeof loopback4);

  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
  const bool mapsIpv4 =
      canBind(AF_INET6, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped);

  // IPv4 is chosen only when its loopback binds and the mapped address does not. If neither binds,
  // the result is dualStackIpv6.
  return mapsIpv4 || !hasIpv4 ? ListenFamily::dualStackIpv6 : ListenFamily::ipv4;
}

Listener openListener(ListenFamily family, std::uint16_t port, int backlog) {
  const bool ipv6 = family == ListenFamily::dualStackIpv6;
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed(fd, "socket");

  const int on = 1;
  const int off = 0;
  // Without this, connections of an earlier run still in TIME_WAIT could make the bind below fail
  // with EADDRINUSE.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return failed(fd, "setsockopt");
  }
  // Has to come before bind(): Linux refuses to change this option on a bound socket.
  if (ipv6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
    return failed(fd, "setsockopt");
  }

  PeerAddress any{};
  socklen_t length = 0;
  if (ipv6) {
    any.v6.sin6_family = AF_INET6;
    any.v6.sin6_addr = in6addr_any;
    any.v6.sin6_port = htons(port);
    length = sizeof any.v6;
  } else {
    any.v4.sin_family = AF_INET;
    any.v4.sin_addr.s_addr = htonl(INADDR_ANY);
    any.v4.sin_port = htons(port);
    length = sizeof any.v4;
  }
  if (::bind(fd, &any.generic, length) != 0) return failed(fd, "bind");
  if (::listen(fd, backlog) != 0) return failed(fd, "listen");

  Listener listener;
  listener.fd = fd;
  listener.family = family;
  return listener;
}

std::string boundAddress(int fd) {
  PeerAddress local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, &local.generic, &length) != 0) return "?";
  return addressText(local);
}

}  // namespace tessaril::server
