// One connection in ping-pong mode: up to `pipeline` messages in flight,
// each checked byte for byte when it returns; the next is sent as soon as
// one has come back whole.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <vector>

#include "loop_state.hpp"

namespace echoload {

class PingPongSession {
 public:
  // `rounds` limits how many messages the session sends (0: until the window
  // closes). Once the window closes and every message is back, the session
  // ends its sending and reads on until the server closes, so that surplus
  // bytes count as a mismatch.
  PingPongSession(asio::ip::tcp::socket socket, std::uint64_t id, std::uint32_t size,
                  std::uint32_t pipeline, std::uint64_t rounds, LoopState& loop);

  void start();
  // Closes the socket; messages still out count as lost.
  void abort();

 private:
  void queueMessage();
  void writeQueued();
  void readMore();
  void onBytes(const unsigned char* data, std::size_t n);
  void onMessageBack(Clock::time_point now);
  void maybeFinishSending();
  void end();
  void opDone();

  asio::ip::tcp::socket socket_;
  std::uint64_t id_;
  std::uint32_t size_;
  std::uint32_t pipeline_;
  std::uint64_t rounds_;
  LoopState& loop_;

  std::vector<unsigned char> slots_;  // message m lives in slot m % pipeline until it returns
  std::vector<Clock::time_point> queuedAt_;
  std::vector<unsigned char> readBuffer_;
  std::uint64_t queued_ = 0;    // messages made and stamped
  std::uint64_t written_ = 0;   // messages handed to the socket
  std::uint64_t returned_ = 0;  // messages back in full
  std::uint32_t offset_ = 0;    // bytes of message `returned_` back so far
  bool currentBad_ = false;
  bool writing_ = false;
  bool sendingDone_ = false;
  bool ended_ = false;
  int ops_ = 0;  // reads and writes in progress
};

}  // namespace echoload
