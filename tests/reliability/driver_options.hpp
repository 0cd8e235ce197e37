// What the reliability drivers share in reading their command lines.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace reliability {

// A driver's name and the synopsis of its arguments, for its usage message.
struct DriverUsage {
  std::string_view program;
  std::string_view arguments;
};

// Writes "<program>: <why>" and the usage line to standard error and ends
// the driver with status 2.
[[noreturn]] inline void exitWithUsage(const DriverUsage& usage, const std::string& why) {
  const std::string text = std::string(usage.program) + ": " + why +
                           "\nusage: " + std::string(usage.program) + " " +
                           std::string(usage.arguments) + "\n";
  std::fputs(text.c_str(), stderr);
  std::exit(2);
}

// `text` as a whole positive decimal count; nothing for anything else.
inline std::optional<std::size_t> positiveCount(std::string_view text) {
  std::size_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v == 0) return std::nullopt;
  return v;
}

// The positive count `text` given for `what`, or the usage message.
inline std::size_t positiveCountOption(const DriverUsage& usage, std::string_view text,
                                       std::string_view what) {
  const std::optional<std::size_t> v = positiveCount(text);
  if (!v)
    exitWithUsage(usage, std::string(what) + " must be a positive integer, not \"" +
                             std::string(text) + "\"");
  return *v;
}

}  // namespace reliability
