// The command line of tessaril-sizes: one option, -n N.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaril_sizes {

// The largest N accepted. The work grows as N² log N (about a second at
// N = 100000), so this bound keeps a run to minutes, not hours.
inline constexpr std::int64_t kMaxLimit = 1'000'000;
inline constexpr std::int64_t kDefaultLimit = 256;

struct LimitOption {
  bool ok = false;                     // false: print message (if any) and usage, exit 2
  std::int64_t limit = kDefaultLimit;  // N when ok
  std::string message;                 // empty for a help request
};

// Reads the arguments after the program name: -n N, -n=N, --n N or --n=N
// (the last one given counts), N decimal with an optional sign, 0 <= N <=
// kMaxLimit; -h, -help, --h, --help ask for the usage text. Anything else is
// an error whose message names the argument and the reason.
LimitOption parseLimitOption(std::span<const std::string_view> args);

// The usage text, each line ending in a line feed.
std::string usage(std::string_view programName);

}  // namespace tessaril_sizes
