// What the reliability drivers share in reading their command lines.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reliability {

// A driver's name and the synopsis of its arguments, for its usage message.
struct DriverUsage {
  std::string_view program;
  std::string_view arguments;
};

// Writes "<program>: <why>" and the usage line to standard error and ends
// the driver with status 2.
[[noreturn]] void exitWithUsage(const DriverUsage& usage, const std::string& why);

// One option of a driver: "--name VALUE" or "--name=VALUE" when it takes a
// value, "--name" alone when not; `read` gets the value (empty for none).
struct DriverOption {
  const char* name;
  bool takesValue;
  std::function<void(std::string_view value)> read;
};

// Reads argv with getopt_long: options in any order (of one given twice, the
// last counts), then "--" and the server command, which is returned. A unique prefix of a name
// stands for the name. Ends the driver with the usage message on an unknown option, a missing or
// unwanted value, anything but an option before "--", or no server command.
std::vector<std::string> readDriverCommandLine(int argc, char** argv, const DriverUsage& usage,
                                               std::span<const DriverOption> options);

// `text` as a whole positive decimal count; nothing for anything else.
std::optional<std::size_t> positiveCount(std::string_view text);

// The positive count `text` given for `what`, or the usage message.
std::size_t positiveCountOption(const DriverUsage& usage, std::string_view text,
                                std::string_view what);

}  // namespace reliability
