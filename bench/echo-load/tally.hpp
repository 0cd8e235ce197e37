// What one event loop counted; merged into the run's totals at the end.
#pragma once

#include <cstdint>

#include "histogram.hpp"

namespace echoload {

struct Tally {
  std::uint64_t roundTrips = 0;  // messages (bulk: 64 KiB blocks) back within the window
  std::uint64_t bytes = 0;       // echoed bytes received within the window
  std::uint64_t connected = 0;
  std::uint64_t connectErrors = 0;
  std::uint64_t shortReads = 0;  // connections whose echo ended before all bytes returned
  std::uint64_t lostBytes = 0;   // bytes sent that never came back
  std::uint64_t mismatches = 0;  // messages (bulk: reads) with a wrong or surplus byte
  Histogram latency;             // nanoseconds from sending a message to its last byte back

  void merge(const Tally& other) {
    roundTrips += other.roundTrips;
    bytes += other.bytes;
    connected += other.connected;
    connectErrors += other.connectErrors;
    shortReads += other.shortReads;
    lostBytes += other.lostBytes;
    mismatches += other.mismatches;
    latency.merge(other.latency);
  }

  bool intact() const {
    return connectErrors == 0 && shortReads == 0 && lostBytes == 0 && mismatches == 0;
  }
};

}  // namespace echoload
