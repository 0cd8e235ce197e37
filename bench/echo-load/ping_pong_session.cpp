#include "ping_pong_session.hpp"

#include <algorithm>
#include <cstring>

#include "byte_pattern.hpp"

namespace echoload {

using echotraffic::fillPattern;
using echotraffic::patternSeed;

PingPongSession::PingPongSession(asio::ip::tcp::socket socket, std::uint64_t id, std::uint32_t size,
                                 std::uint32_t pipeline, std::uint64_t rounds, LoopState& loop)
    : socket_(std::move(socket)),
      id_(id),
      size_(size),
      pipeline_(pipeline),
      rounds_(rounds),
      loop_(loop),
      slots_(std::size_t{size} * pipeline),
      queuedAt_(pipeline),
      // Big enough to take a whole window in one read, small enough to stay in cache.
      readBuffer_(std::min<std::size_t>(std::size_t{size} * pipeline, 65536)) {}

void PingPongSession::start() {
  ++loop_.active;
  readMore();
  for (std::uint32_t i = 0; i < pipeline_ && (rounds_ == 0 || queued_ < rounds_); ++i)
    queueMessage();
  writeQueued();
}

void PingPongSession::abort() {
  asio::error_code ignored;
  socket_.close(ignored);
}

void PingPongSession::queueMessage() {
  const std::size_t slot = queued_ % pipeline_;
  fillPattern(patternSeed(id_, queued_), 0, std::span(slots_.data() + slot * size_, size_));
  queuedAt_[slot] = Clock::now();
  ++queued_;
}

void PingPongSession::writeQueued() {
  // Only one async_write may be in progress on a socket, or their bytes could interleave; the
  // completion handler calls again for what was queued meanwhile.
  if (writing_ || written_ == queued_ || !socket_.is_open()) return;
  // Consecutive messages sit in consecutive slots up to the end of the ring.
  const std::size_t first = written_ % pipeline_;
  // With 8 slots, 6 messages written and 11 queued, this write takes slots 6 and 7, and the next
  // one takes the remaining 3 from slot 0.
  const std::size_t count = std::min<std::uint64_t>(queued_ - written_, pipeline_ - first);
  writing_ = true;
  ++ops_;
  asio::async_write(socket_, asio::buffer(slots_.data() + first * size_, count * size_),
                    [this, count](const asio::error_code& error, std::size_t) {
                      writing_ = false;
                      if (!error) {
                        written_ += count;
                        writeQueued();
                        maybeFinishSending();
                      }
                      // A failed write shows up on the read side as a reset or an end.
                      opDone();
                    });
}

void PingPongSession::readMore() {
  ++ops_;
  socket_.async_read_some(asio::buffer(readBuffer_),
                          [this](const asio::error_code& error, std::size_t n) {
                            if (!error) {
                              onBytes(readBuffer_.data(), n);
                              if (socket_.is_open()) readMore();
                            } else {
                              const std::uint64_t outstanding = queued_ - returned_;
                              if (outstanding > 0) {
                                ++loop_.tally.shortReads;
                                // Part of the oldest message may have arrived: 3 outstanding of 64
                                // bytes with 10 already checked make 182 lost.
                                loop_.tally.lostBytes += outstanding * size_ - offset_;
                              }
                              abort();
                            }
                            opDone();
                          });
}

void PingPongSession::onBytes(const unsigned char* data, std::size_t n) {
  Clock::time_point now{};
  bool haveNow = false;
  while (n > 0) {
    if (returned_ == queued_) {
      // The server sent bytes that were never sent to it.
      ++loop_.tally.mismatches;
      abort();
      return;
    }
    const std::size_t slot = returned_ % pipeline_;
    // A read need not match message borders: from offset 0, 150 bytes at size 64 are compared as
    // 64, 64 and 22, and offset_ carries the 22 to the next read.
    const std::size_t take = std::min<std::size_t>(n, size_ - offset_);
    if (std::memcmp(data, slots_.data() + slot * size_ + offset_, take) != 0) currentBad_ = true;
    data += take;
    n -= take;
    offset_ += static_cast<std::uint32_t>(take);
    if (offset_ == size_) {
      if (!haveNow) {
        now = Clock::now();
        haveNow = true;
      }
      onMessageBack(now);
    }
  }
  writeQueued();
  maybeFinishSending();
}

void PingPongSession::onMessageBack(Clock::time_point now) {
  const std::size_t slot = returned_ % pipeline_;
  if (currentBad_) {
    ++loop_.tally.mismatches;
  } else {
    loop_.countRoundTrip(queuedAt_[slot], now, size_);
  }
  currentBad_ = false;
  offset_ = 0;
  ++returned_;
  // Runs after returned_ has advanced: with a full window the new message overwrites the slot just
  // returned, send time included.
  if (!loop_.stopping && (rounds_ == 0 || queued_ < rounds_)) queueMessage();
}

void PingPongSession::maybeFinishSending() {
  // Reached from both the write handler and the read path, as either can be the last to finish;
  // the shutdown must wait for a write in progress.
  if (sendingDone_ || returned_ != queued_ || writing_) return;
  if (rounds_ != 0 && queued_ == rounds_) {
    // Held open: idle from now on, its read still pending for surplus bytes.
    sendingDone_ = true;
    end();
    return;
  }
  if (!loop_.stopping) return;
  sendingDone_ = true;
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void PingPongSession::opDone() {
  if (--ops_ == 0 && !socket_.is_open()) end();
}

void PingPongSession::end() {
  // A held session ends here while its read is still pending, so a later close reaches this again
  // and must not lower the active count twice.
  if (ended_) return;
  ended_ = true;
  loop_.sessionEnded();
}

}  // namespace echoload
