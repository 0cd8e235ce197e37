// One event loop thread's share of the connections: it opens them, then
// drives their sessions through the measured window and the drain after it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bulk_session.hpp"
#include "loop_state.hpp"
#include "options.hpp"
#include "ping_pong_session.hpp"

namespace echoload {

class Worker {
 public:
  // `ids` are the global numbers of this loop's connections; they seed the
  // content pattern, so no two connections of a run send the same bytes.
  Worker(const Options& options, std::vector<asio::ip::tcp::endpoint> endpoints,
         std::vector<std::uint64_t> ids);

  // Opens the connections, a bounded number at a time so the server's accept
  // queue never overflows; those still unconnected at `limit` count as
  // connect errors. Blocks until done.
  void connectAll(Clock::time_point limit);

  // Runs the sessions from `start` until every one has ended (bytes still out
  // `drain` after the window are lost), or in hold mode until each has
  // echoed its one message. Blocks until done.
  void run(Clock::time_point start, std::chrono::nanoseconds drain);

  LoopState& state() { return state_; }

 private:
  void connectNext(std::size_t slot);
  void abortAll();

  asio::io_context io_{1};  // one thread per loop: no locking inside asio
  const Options& options_;
  std::vector<asio::ip::tcp::endpoint> endpoints_;
  std::vector<std::uint64_t> ids_;
  std::size_t nextId_ = 0;
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> connecting_;
  std::vector<std::pair<std::uint64_t, asio::ip::tcp::socket>> connected_;
  LoopState state_;
  std::vector<std::unique_ptr<PingPongSession>> pingPong_;
  std::vector<std::unique_ptr<BulkSession>> bulk_;
};

}  // namespace echoload
