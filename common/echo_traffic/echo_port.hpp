// The echo pair's meeting point: the TCP port the echo server listens on and
// the client, the tests and the load tool connect to, and the line the server
// announces itself with once it listens, which the tests and the scripts wait
// for. Each is written here only; scripts/lib/echo-server.sh reads both lines
// below as they stand.
#pragma once

#include <cstdint>
#include <string_view>

namespace echotraffic {

/// The echo server's fixed port.
inline constexpr std::uint16_t kEchoPort = 2000;

/// The server's start line (without its line feed), written once it listens.
inline constexpr std::string_view kServingLine = "Serving on port 2000";

namespace detail {
constexpr bool endsWithPort(std::string_view line, unsigned port) {
  for (; port != 0; port /= 10, line.remove_suffix(1))
    if (line.empty() || line.back() != static_cast<char>('0' + port % 10)) return false;
  return line.ends_with(' ');
}
}  // namespace detail
static_assert(detail::endsWithPort(kServingLine, kEchoPort), "the start line names another port");

}  // namespace echotraffic
