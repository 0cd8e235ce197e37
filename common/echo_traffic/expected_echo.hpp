// What a client expects back from the echo server: the bytes it sent, as a
// run of blocks of the test traffic's byte pattern. The load tool and the
// reliability drivers check what arrives against it piece by piece, without
// keeping a copy of what they sent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_pattern.hpp"

namespace echotraffic {

/// What one arrival of echoed bytes held: how many of the blocks it touched
/// differ from what was sent there, and whether it ran past the bytes sent
/// (the rest of the arrival is then left unread).
struct Arrival {
  std::size_t differing = 0;
  bool beyondSent = false;
};

/// The echo of blocks of `blockSize` bytes, block b filled from the byte
/// pattern with seed `seedOf(b)` from its first byte. Costs one pattern
/// comparison per block an arrival touches and no copy; never allocates.
template <typename SeedOf>
class ExpectedEcho {
 public:
  ExpectedEcho(std::size_t blockSize, SeedOf seedOf) : blockSize_(blockSize), seedOf_(seedOf) {}

  /// Checks `bytes`, the next that came back, against blocks [0, sentBlocks)
  /// and calls `blockBack(b)` as block b comes back whole, right or wrong.
  template <typename BlockBack>
  Arrival take(std::span<const unsigned char> bytes, std::uint64_t sentBlocks,
               BlockBack blockBack) {
    Arrival arrival;
    while (!bytes.empty()) {
      const std::uint64_t block = received_ / blockSize_;
      if (block >= sentBlocks) {
        arrival.beyondSent = true;
        break;
      }
      const std::size_t offset = received_ % blockSize_;
      const std::size_t take = std::min(bytes.size(), blockSize_ - offset);
      if (!echotraffic::matchesPattern(seedOf_(block), offset, bytes.first(take)))
        ++arrival.differing;
      bytes = bytes.subspan(take);
      received_ += take;
      if (received_ % blockSize_ == 0) blockBack(block);
    }
    return arrival;
  }

  /// Bytes that came back and were checked.
  std::uint64_t received() const { return received_; }

  /// Of `sent` bytes, those that have not come back.
  std::uint64_t missing(std::uint64_t sent) const {
    return sent > received_ ? sent - received_ : 0;
  }

 private:
  std::size_t blockSize_;
  SeedOf seedOf_;
  std::uint64_t received_ = 0;
};

}  // namespace echotraffic
