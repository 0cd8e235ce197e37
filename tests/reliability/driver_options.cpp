/*
 * Turns a driver's argv into calls on its option handlers and returns the server command left
 * after them. Refusals, from the parsing here or from a handler that needs a positive count, go
 * through exitWithUsage, so callers get no error value to check. Handlers run during the scan, in
 * argv order.
 */
#include "driver_options.hpp"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace reliability {

void exitWithUsage(const DriverUsage& usage, const std::string& why) {
  const std::string text = std::string(usage.program) + ": " + why +
                           "\nusage: " + std::string(usage.program) + " " +
                           std::string(usage.arguments) + "\n";
  std::fputs(text.c_str(), stderr);
  std::exit(2);
}

std::vector<std::string> readDriverCommandLine(int argc, char** argv, const DriverUsage& usage,
                                               std::span<const DriverOption> options) {
  // getopt_long returns an option's val: its index, offset past the ':' and
  // '?' it returns for errors.
  constexpr int firstOption = 256;
  std::vector<option> table;
  for (std::size_t k = 0; k < options.size(); ++k)
    table.push_back({options[k].name, options[k].takesValue ? required_argument : no_argument,
                     nullptr, firstOption + static_cast<int>(k)});
  table.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // the messages are ours
  optind = 0;  // from the start, whatever read argv before
  for (;;) {
    // Taken before the call, since getopt_long moves optind on; the messages below quote this
    // argument.
    const int at = optind == 0 ? 1 : optind;  // the argument this call reads
    // '+' stops at the first non-option, so the server's own options stay unread; ':' makes a
    // missing value return ':' instead of '?'.
    const int got = getopt_long(argc, argv, "+:", table.data(), nullptr);
    if (got == -1) break;
    const std::string arg = at < argc ? argv[at] : "";
    const std::string name = arg.substr(0, arg.find('='));
    if (got == ':') exitWithUsage(usage, name + " needs a value");
    if (got == '?') {
      // For an unwanted value optopt holds the option's val, 256 or more; for an unknown long
      // option it is 0.
      if (optopt >= firstOption) exitWithUsage(usage, name + " takes no value");
      exitWithUsage(usage, "unknown argument \"" + arg + "\"");
    }
    options[static_cast<std::size_t>(got - firstOption)].read(optarg != nullptr ? optarg : "");
  }
  // Scanning past "--" leaves optind just after it; stopping at a stray word leaves optind on that
  // word.
  if (optind < argc && std::string_view(argv[optind - 1]) != "--")
    exitWithUsage(usage, "unknown argument \"" + std::string(argv[optind]) + "\"");
  std::vector<std::string> server(argv + optind, argv + argc);
  if (server.empty()) exitWithUsage(usage, "no server command after --");
  return server;
}

std::optional<std::size_t> positiveCount(std::string_view text) {
  std::size_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // "12x" stops before the end, "-1" and "" don't parse, and a value too large for size_t sets ec.
  if (ec != std::errc{} || end != text.data() + text.size() || v == 0) return std::nullopt;
  return v;
}

std::size_t positiveCountOption(const DriverUsage& usage, std::string_view text,
                                std::string_view what) {
  const std::optional<std::size_t> v = positiveCount(text);
  if (!v)
    exitWithUsage(usage, std::string(what) + " must be a positive integer, not \"" +
                             std::string(text) + "\"");
  return *v;
}

}  // namespace reliability
