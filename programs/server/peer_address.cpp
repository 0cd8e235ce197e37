/*
 * Picks the union member to format by the address family and writes host and port into the
 * caller's FixedText; addressText copies that into a string.
 */
#include "peer_address.hpp"

#include <arpa/inet.h>

namespace tessaril::server {

void appendAddressText(FixedText& text, const PeerAddress& address) noexcept {
  char host[INET6_ADDRSTRLEN] = "?";
  if (address.generic.sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &address.v6.sin6_addr, host, sizeof host);
    // The brackets keep the port's colon apart from those of the host.
    text.append("[").append(host).append("]:").appendNumber(ntohs(address.v6.sin6_port));
  } else if (address.generic.sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &address.v4.sin_addr, host, sizeof host);
    text.append(host).append(":").appendNumber(ntohs(address.v4.sin_port));
  } else {
    text.append(host);
  }
}

std::string addressText(const PeerAddress& address) {
  FixedText text;
  appendAddressText(text, address);
  return std::string(text.view());
}

}  // namespace tessaril::server
