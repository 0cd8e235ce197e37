// How keyCandidates' long computations end when their caller asks them to
// stop. Internal to the library.
#pragma once

#include <stop_token>
#include <system_error>

namespace tessarilkex {

inline void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                            "keyCandidates: stopped");
}

}  // namespace tessarilkex
