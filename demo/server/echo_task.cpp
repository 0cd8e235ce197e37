#include "echo_task.hpp"

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <memory>
#include <new>
#include <tuple>

#include "notice.hpp"

namespace server {

asio::awaitable<void, Executor> echo(Socket socket, PeerAddress peer, LineQueue& lines) {
  // Error codes as values: a reset or a vanished peer is the normal end of a
  // connection, not an exception.
  constexpr auto withCode = asio::experimental::as_tuple(asio::use_awaitable_t<Executor>{});

  // new char[] rather than a vector: no zero fill, so untouched pages stay unmapped.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kEchoBufferSize]);
  asio::error_code modeError;
  socket.non_blocking(true, modeError);
  if (buffer && !modeError) {
    const asio::mutable_buffer piece = asio::buffer(buffer.get(), kEchoBufferSize);
    try {
      // After a read that filled the buffer more is probably waiting, so the
      // next read is tried in place; after kPiecesInPlace of those the
      // connection waits its turn behind the worker's others again.
      bool filled = false;
      int inPlace = 0;
      for (;;) {
        asio::error_code readError = asio::error::would_block;
        std::size_t received = 0;
        if (filled && inPlace < kPiecesInPlace) {
          received = socket.read_some(piece, readError);
          ++inPlace;
        }
        if (readError == asio::error::would_block) {
          std::tie(readError, received) = co_await socket.async_read_some(piece, withCode);
          inPlace = 0;
        }
        if (readError) break;
        filled = received == kEchoBufferSize;
        // Send at once: while the peer keeps up, the piece fits the send buffer
        // and the write completes here, without a round through the event loop.
        // Whatever the socket does not take now is written asynchronously.
        asio::error_code sendError;
        const std::size_t sent = socket.write_some(asio::buffer(piece, received), sendError);
        if (sendError && sendError != asio::error::would_block) break;
        if (sent < received) {
          auto [writeError, rest] = co_await asio::async_write(
              socket, asio::buffer(piece + sent, received - sent), withCode);
          if (writeError) break;
        }
      }
    } catch (const std::bad_alloc&) {
      // No memory for an asynchronous read or write: this connection ends.
    }
  }

  writeNotice(lines, peer);

  asio::error_code ignored;
  socket.close(ignored);
}

}  // namespace server
