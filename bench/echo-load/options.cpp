#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace echoload {
namespace {

constexpr std::uint32_t maxConns = 1'000'000;
constexpr std::uint32_t maxSize = 16u << 20;
constexpr std::uint64_t maxWindow = 64u << 20;  // size * pipeline, the bytes held per connection
constexpr std::uint32_t maxPipeline = 4096;
constexpr std::uint32_t maxThreads = 1024;
constexpr double maxSeconds = 86400.0;

bool parseUnsigned(std::string_view text, std::uint64_t low, std::uint64_t high,
                   std::uint64_t& out) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

bool parseSeconds(std::string_view text, double& out) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0 || value > maxSeconds) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::string usage() {
  return "usage: echo-load [options]\n"
         "Loads a TCP echo server and checks every byte that comes back.\n"
         "  --host NAME      server host (default localhost)\n"
         "  --port N         server port (default 2000)\n"
         "  --conns N        connections (default 1)\n"
         "  --size BYTES     message size in ping-pong mode (default 64)\n"
         "  --seconds T      length of the measured run (default 5)\n"
         "  --pipeline K     messages in flight per connection (default 1)\n"
         "  --threads M      event loop threads (default: one per usable CPU)\n"
         "  --bulk           full duplex: each connection writes 64 KiB blocks as fast as it can\n"
         "  --hold           echo one message per connection, then keep all of them open\n"
         "                   for --seconds; prints \"holding N connections\" once they are\n"
         "  --json           also print the summary as one JSON line\n"
         "Exit status: 0 when every byte came back intact, 1 on any mismatch, lost byte,\n"
         "failed connection or unresolvable host, 2 on a bad command line.\n";
}

ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::string_view value;
    bool hasValue = false;
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    auto flag = [&](bool& target) {
      if (hasValue) return false;
      target = true;
      return true;
    };
    if (name == "-h" || name == "--help") {
      parsed.help = true;
      return parsed;
    }
    if (name == "--json") {
      if (!flag(o.json)) return fail("--json takes no value");
      continue;
    }
    if (name == "--bulk" || name == "--hold") {
      if (hasValue) return fail(std::string(name) + " takes no value");
      Mode wanted = name == "--bulk" ? Mode::bulk : Mode::hold;
      if (o.mode != Mode::pingPong && o.mode != wanted)
        return fail("--bulk and --hold exclude each other");
      o.mode = wanted;
      continue;
    }
    static constexpr std::string_view valued[] = {"--host",    "--port",     "--conns",  "--size",
                                                  "--seconds", "--pipeline", "--threads"};
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued)) {
      return fail("unknown option " + std::string(name));
    }
    if (!hasValue) {
      if (i + 1 == args.size()) return fail(std::string(name) + " needs a value");
      value = args[++i];
    }
    std::uint64_t number = 0;
    auto bad = [&](const char* range) {
      return fail("invalid value \"" + std::string(value) + "\" for " + std::string(name) + ": " +
                  range);
    };
    if (name == "--host") {
      if (value.empty()) return bad("must not be empty");
      o.host = std::string(value);
    } else if (name == "--port") {
      if (!parseUnsigned(value, 1, 65535, number)) return bad("expected a port 1..65535");
      o.port = static_cast<std::uint16_t>(number);
    } else if (name == "--conns") {
      if (!parseUnsigned(value, 1, maxConns, number)) return bad("expected 1..1000000");
      o.conns = static_cast<std::uint32_t>(number);
    } else if (name == "--size") {
      if (!parseUnsigned(value, 1, maxSize, number)) return bad("expected 1..16777216 bytes");
      o.size = static_cast<std::uint32_t>(number);
    } else if (name == "--seconds") {
      if (!parseSeconds(value, o.seconds)) return bad("expected seconds > 0, at most 86400");
    } else if (name == "--pipeline") {
      if (!parseUnsigned(value, 1, maxPipeline, number)) return bad("expected 1..4096");
      o.pipeline = static_cast<std::uint32_t>(number);
    } else {
      if (!parseUnsigned(value, 1, maxThreads, number)) return bad("expected 1..1024");
      o.threads = static_cast<std::uint32_t>(number);
    }
  }
  if (std::uint64_t{o.size} * o.pipeline > maxWindow) {
    return fail("--size times --pipeline must stay within 64 MiB per connection");
  }
  return parsed;
}

}  // namespace echoload
