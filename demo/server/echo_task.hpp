// The task of one accepted connection: echo until the end, notice, close.
#pragma once

#include <asio/awaitable.hpp>
#include <cstddef>

#include "executor.hpp"
#include "line_queue.hpp"
#include "peer_address.hpp"

namespace server {

inline constexpr std::size_t kEchoBufferSize = 32768;
// Full pieces read in place in a row (1 MiB) before the connection waits its
// turn behind the worker's others.
inline constexpr int kPiecesInPlace = 32;

// Reads up to kEchoBufferSize bytes as soon as any have arrived and writes all
// of them back (sent at once where the socket takes them, the rest of a
// partial write continued asynchronously) before the next read, until the
// peer ends its sending, a read or write fails, or there is no memory for the
// buffer or an asynchronous operation. Then queues the notice
// "Client sent:<peer>" on `lines` and closes the connection. Never throws on
// the connection's errors and never ends the process: every send carries
// MSG_NOSIGNAL. The buffer is allocated when the copy starts and left
// unfilled, so only the pages that bytes reach become resident. A read that
// fills the buffer is followed by one tried in place, without a round through
// the event loop, at most kPiecesInPlace in a row.
asio::awaitable<void, Executor> echo(Socket socket, PeerAddress peer, LineQueue& lines);

}  // namespace server
