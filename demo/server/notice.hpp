// The end-of-connection notice.
#pragma once

#include "line_queue.hpp"
#include "peer_address.hpp"

namespace server {

// Queues "Client sent:<peer>" as one line. Never waits for standard output.
void writeNotice(LineQueue& lines, const PeerAddress& peer);

}  // namespace server
