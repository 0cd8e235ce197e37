// Command line of echo-load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "echo_traffic/echo_port.hpp"

namespace echoload {

enum class Mode { pingPong, bulk, hold };

struct Options {
  std::string host = "localhost";
  std::uint16_t port = echotraffic::kEchoPort;
  std::uint32_t conns = 1;
  std::uint32_t size = 64;     // bytes per message; bulk writes are always bulkWrite bytes
  double seconds = 5.0;        // measured window; in hold mode, how long connections stay open
  std::uint32_t pipeline = 1;  // messages in flight per connection
  std::uint32_t threads = 0;   // 0: one per CPU this process may run on
  Mode mode = Mode::pingPong;
  bool json = false;
};

inline constexpr std::uint32_t bulkWrite = 65536;

// What parsing the command line gave: options to run with, a help request,
// or an error message naming the offending argument.
struct ParsedOptions {
  Options options;
  bool help = false;
  std::string error;  // empty when parsing succeeded
};

// Reads the arguments after the program name with getopt_long: "--name
// value" or "--name=value", a unique prefix standing for a name, "-h" or
// "--help" for the usage. Not reentrant: getopt_long keeps its place in
// globals. Never throws other than std::bad_alloc; every value is
// range-checked so later arithmetic (buffer sizes, counts) cannot overflow.
ParsedOptions parseOptions(const std::vector<std::string_view>& args);

// The usage text, ending in a line feed.
std::string usage();

}  // namespace echoload
