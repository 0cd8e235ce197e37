// One connection in bulk mode: writes 64 KiB blocks back to back while it
// reads the echo, full duplex, checking every byte against what was written.
// When the window closes it stops writing, ends its sending and reads until
// the server has returned everything and closed.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <vector>

#include "byte_pattern.hpp"
#include "echo_traffic/expected_echo.hpp"
#include "loop_state.hpp"

namespace echoload {

class BulkSession {
 public:
  // Reads ask for up to `readSize` bytes (at least one block).
  BulkSession(asio::ip::tcp::socket socket, std::uint64_t id, std::size_t readSize,
              LoopState& loop);

  void start();
  // Closes the socket; bytes still out count as lost.
  void abort();

 private:
  void writeBlock();
  void readMore();
  void onBytes(const unsigned char* data, std::size_t n);
  void opDone();

  // Block b of connection `id` is filled from patternSeed(id, b).
  struct BlockSeed {
    std::uint64_t id;
    std::uint64_t operator()(std::uint64_t block) const {
      return echotraffic::patternSeed(id, block);
    }
  };

  asio::ip::tcp::socket socket_;
  std::uint64_t id_;
  LoopState& loop_;
  echotraffic::ExpectedEcho<BlockSeed> echo_;  // what has come back and been checked
  std::vector<unsigned char> writeBuffer_;
  std::vector<unsigned char> readBuffer_;
  std::deque<Clock::time_point> sentAt_;  // blocks written whose echo is not complete
  std::uint64_t blocks_ = 0;              // blocks handed to the socket
  int ops_ = 0;
  bool ended_ = false;
};

}  // namespace echoload
