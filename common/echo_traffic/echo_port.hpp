// The TCP port the echo server listens on, which the test and load clients
// connect to.
#pragma once

#include <cstdint>

namespace echotraffic {

/// The echo server's fixed port.
inline constexpr std::uint16_t kEchoPort = 2000;

}  // namespace echotraffic
