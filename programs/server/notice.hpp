// The end-of-connection notice.
#pragma once

#include "line_queue.hpp"
#include "peer_address.hpp"

namespace tessaril::server {

// Queues "Client sent:<peer>" as one line. Never waits for standard output
// and never allocates, so a connection ended for want of memory has its
// notice too.
void writeNotice(LineQueue& lines, const PeerAddress& peer) noexcept;

}  // namespace tessaril::server
