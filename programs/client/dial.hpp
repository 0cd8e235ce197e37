// The client's outgoing connection.
#pragma once

#include <string>

namespace tessaril::client {

struct Dialed {
  int fd = -1;         // the connected socket, blocking; valid when reason is empty
  std::string reason;  // why no connection could be made, in lower case
};

// Resolves `host` for TCP with no restriction to an address family and
// connects to `port` at each address in the resolver's order until one
// accepts. Sets no time limit. The reason of a failure is the last connect's
// error ("connection refused"), or the resolver's when nothing resolved.
Dialed dial(const char* host, const char* port);

}  // namespace tessaril::client
