#include "worker.hpp"

namespace echoload {
namespace {

// Connects in flight per loop: with a few loops this stays well below the
// accept queue of a server with the common 4096 somaxconn.
constexpr std::size_t connectsInFlight = 64;

}  // namespace

Worker::Worker(const Options& options, std::vector<asio::ip::tcp::endpoint> endpoints,
               std::vector<std::uint64_t> ids)
    : options_(options), endpoints_(std::move(endpoints)), ids_(std::move(ids)) {}

void Worker::connectAll(Clock::time_point limit) {
  connected_.reserve(ids_.size());
  connecting_.resize(std::min(connectsInFlight, ids_.size()));
  for (std::size_t slot = 0; slot < connecting_.size(); ++slot) connectNext(slot);
  asio::steady_timer timer(io_, limit);
  timer.async_wait([this](const asio::error_code& error) {
    if (error) return;
    for (auto& socket : connecting_) {
      asio::error_code ignored;
      if (socket) socket->close(ignored);
    }
    state_.tally.connectErrors += ids_.size() - nextId_;
    nextId_ = ids_.size();
  });
  std::size_t remaining = ids_.size();
  state_.allEnded = nullptr;
  // The connect handlers below count down; the timer is the only other work.
  while (remaining > 0 && io_.run_one() > 0) {
    remaining = ids_.size() - connected_.size() - state_.tally.connectErrors;
  }
  timer.cancel();
  io_.run();  // lets the cancelled timer's handler finish
  io_.restart();
  connecting_.clear();
}

void Worker::connectNext(std::size_t slot) {
  if (nextId_ == ids_.size()) {
    connecting_[slot].reset();
    return;
  }
  const std::uint64_t id = ids_[nextId_++];
  connecting_[slot] = std::make_unique<asio::ip::tcp::socket>(io_);
  asio::async_connect(
      *connecting_[slot], endpoints_,
      [this, slot, id](const asio::error_code& error, const asio::ip::tcp::endpoint&) {
        auto& socket = *connecting_[slot];
        asio::error_code optionError;
        if (!error) socket.set_option(asio::ip::tcp::no_delay(true), optionError);
        if (error || optionError) {
          ++state_.tally.connectErrors;
        } else {
          connected_.emplace_back(id, std::move(socket));
        }
        connectNext(slot);
      });
}

void Worker::run(Clock::time_point start, std::chrono::nanoseconds drain) {
  state_.tally.connected = connected_.size();
  const bool hold = options_.mode == Mode::hold;
  state_.deadline = hold ? Clock::time_point::max()
                         : start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(options_.seconds));
  // A loop with one bulk connection reads a block at a time, which keeps the
  // echo flowing; a loop with many is bound by its system calls, and larger
  // reads take several waiting segments in one, for fewer calls per block.
  const std::size_t bulkRead = connected_.size() > 1 ? 4 * bulkWrite : bulkWrite;
  for (auto& [id, socket] : connected_) {
    if (options_.mode == Mode::bulk) {
      bulk_.push_back(std::make_unique<BulkSession>(std::move(socket), id, bulkRead, state_));
    } else {
      pingPong_.push_back(std::make_unique<PingPongSession>(
          std::move(socket), id, options_.size, options_.pipeline, hold ? 1 : 0, state_));
    }
  }
  connected_.clear();

  asio::steady_timer windowEnd(io_);
  asio::steady_timer drainEnd(io_, (hold ? start : state_.deadline) + drain);
  if (!hold) {
    windowEnd.expires_at(state_.deadline);
    windowEnd.async_wait([this](const asio::error_code& error) {
      if (!error) state_.stopping = true;
    });
  }
  drainEnd.async_wait([this](const asio::error_code& error) {
    if (!error) abortAll();
  });
  state_.allEnded = [&] {
    windowEnd.cancel();
    drainEnd.cancel();
    // Held sessions keep a read pending; stop instead of waiting for it.
    if (hold) io_.stop();
  };
  if (pingPong_.empty() && bulk_.empty()) {
    state_.allEnded();
  } else {
    for (auto& session : pingPong_) session->start();
    for (auto& session : bulk_) session->start();
  }
  io_.run();
  state_.allEnded = nullptr;
}

void Worker::abortAll() {
  for (auto& session : pingPong_) session->abort();
  for (auto& session : bulk_) session->abort();
}

}  // namespace echoload
