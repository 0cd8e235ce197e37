#include "bulk_session.hpp"

#include <algorithm>
#include <span>

#include "byte_pattern.hpp"
#include "options.hpp"

namespace echoload {

using echotraffic::fillPattern;
using echotraffic::patternSeed;

BulkSession::BulkSession(asio::ip::tcp::socket socket, std::uint64_t id, std::size_t readSize,
                         LoopState& loop)
    : socket_(std::move(socket)),
      id_(id),
      loop_(loop),
      echo_(bulkWrite, BlockSeed{id}),
      writeBuffer_(bulkWrite),
      readBuffer_(std::max<std::size_t>(readSize, bulkWrite)) {}

void BulkSession::start() {
  ++loop_.active;
  readMore();
  writeBlock();
}

void BulkSession::abort() {
  asio::error_code ignored;
  socket_.close(ignored);
}

void BulkSession::writeBlock() {
  if (!socket_.is_open()) return;
  if (loop_.stopping) {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    return;
  }
  fillPattern(patternSeed(id_, blocks_), 0, writeBuffer_);
  // Time and count are recorded before the write starts, because the echo of a block's first bytes
  // can arrive while its last bytes are still being written.
  sentAt_.push_back(Clock::now());
  ++blocks_;
  ++ops_;
  asio::async_write(socket_, asio::buffer(writeBuffer_),
                    [this](const asio::error_code& error, std::size_t) {
                      if (!error) writeBlock();
                      opDone();
                    });
}

void BulkSession::readMore() {
  ++ops_;
  socket_.async_read_some(asio::buffer(readBuffer_),
                          [this](const asio::error_code& error, std::size_t n) {
                            if (!error) {
                              onBytes(readBuffer_.data(), n);
                              if (socket_.is_open()) readMore();
                            } else {
                              // A block counts here from the start of its write, so after three
                              // blocks 196608 bytes are expected back.
                              const std::uint64_t lost = echo_.missing(blocks_ * bulkWrite);
                              if (lost > 0) {
                                ++loop_.tally.shortReads;
                                loop_.tally.lostBytes += lost;
                              }
                              abort();
                            }
                            opDone();
                          });
}

void BulkSession::onBytes(const unsigned char* data, std::size_t n) {
  const Clock::time_point now = Clock::now();
  loop_.countBytes(now, n);
  const echotraffic::Arrival arrival =
      echo_.take(std::span(data, n), blocks_, [this, now](std::uint64_t) {
        // Zero bytes, because countBytes has already added this read; passing the block size would
        // count it twice.
        loop_.countRoundTrip(sentAt_.front(), now, 0);
        sentAt_.pop_front();
      });
  loop_.tally.mismatches += arrival.differing;
  if (arrival.beyondSent) {
    ++loop_.tally.mismatches;  // bytes that were never sent
    abort();
  }
}

void BulkSession::opDone() {
  // Each handler calls this last, after any follow-up operation has been counted, so the count
  // cannot touch zero while a chain goes on.
  if (--ops_ == 0 && !socket_.is_open()) {
    if (ended_) return;
    ended_ = true;
    loop_.sessionEnded();
  }
}

}  // namespace echoload
