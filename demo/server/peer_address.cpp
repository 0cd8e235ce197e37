/*
 * Renders a socket address as text, its family choosing which member is read.
 */
#include "peer_address.hpp"

#include <arpa/inet.h>

namespace server {

std::string addressText(const PeerAddress& address) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (address.generic.sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &address.v6.sin6_addr, host, sizeof host);
    // Brackets set the port apart from the address's own colons, as in [::1]:80.
    return std::string("[") + host + "]:" + std::to_string(ntohs(address.v6.sin6_port));
  }
  if (address.generic.sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &address.v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.v4.sin_port));
  }
  // Any other family yields "?" without a port.
  return std::string(host);
}

}  // namespace server
