// The run's summary: one line for people, one JSON line for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "options.hpp"
#include "tally.hpp"

namespace echoload {

struct Summary {
  const Options& options;
  std::uint32_t threads;
  const Tally& tally;
};

// Rates are per second of the measured window; MB are 10^6 bytes of echo
// received; latencies are in microseconds.
std::string humanLine(const Summary& summary);
std::string jsonLine(const Summary& summary);

}  // namespace echoload
