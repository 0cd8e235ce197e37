// The listening socket: its family, its options and its bound address.
#pragma once

#include <cstdint>
#include <string>

namespace tessaril::server {

enum class ListenFamily {
  dualStackIpv6,  // one IPv6 socket with IPv6-only off: IPv4 peers arrive as ::ffff:a.b.c.d
  ipv4,           // one IPv4 socket on every IPv4 address
};

// Asks the system once whether it maps IPv4 into IPv6 (or has no IPv4 at all),
// by binding two throwaway sockets to an ephemeral loopback port.
ListenFamily chooseListenFamily();

struct Listener {
  int fd = -1;  // blocking, close-on-exec; valid when failedCall is null
  ListenFamily family = ListenFamily::ipv4;
  const char* failedCall = nullptr;  // "socket", "setsockopt", "bind" or "listen"
  int error = 0;                     // errno of the failed call
};

// Opens a listener of `family` on every local address at `port`, with address
// reuse switched on before the bind. On failure nothing stays open and the
// result names the call that failed.
Listener openListener(ListenFamily family, std::uint16_t port, int backlog);

// The bound address as host:port, an IPv6 host in brackets ("[::]:2000").
std::string boundAddress(int fd);

}  // namespace tessaril::server
