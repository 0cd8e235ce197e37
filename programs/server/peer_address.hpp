// A socket address as the accept loop receives it, and its text form.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "fixed_text.hpp"

namespace tessaril::server {

// Big enough for the addresses of either listener family, and small enough to
// travel with each connection (28 bytes rather than sockaddr_storage's 128).
union PeerAddress {
  sockaddr generic;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

// "127.0.0.1:51234" or "[::ffff:127.0.0.1]:51234". Two connections open at the
// same time always differ in it, since TCP never gives one peer address and
// port two live connections to the same listener. Never fails: "?" for an
// address of another family.
std::string addressText(const PeerAddress& address);

// addressText appended to `text`, without allocating.
void appendAddressText(FixedText& text, const PeerAddress& address) noexcept;

}  // namespace tessaril::server
