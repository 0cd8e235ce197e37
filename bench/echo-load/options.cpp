#include "options.hpp"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace echoload {
namespace {

constexpr std::uint32_t maxConns = 1'000'000;
constexpr std::uint32_t maxSize = 16u << 20;
constexpr std::uint64_t maxWindow = 64u << 20;  // size * pipeline, the bytes held per connection
constexpr std::uint32_t maxPipeline = 4096;
constexpr std::uint32_t maxThreads = 1024;
constexpr double maxSeconds = 86400.0;

// `text` as a whole decimal count in 1..high, stored in `out`.
template <typename Count>
bool parseCount(std::string_view text, std::uint64_t high, Count& out) {
  std::uint64_t value = 0;
  // from_chars takes neither leading blanks nor a plus sign, and a minus fails for an unsigned
  // type. Comparing `end` rejects leftovers: "12x" parses as 12 but stops at the x. `high` must
  // fit in Count, or the cast below would cut the value. On failure `out` keeps its old value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > high) {
    return false;
  }
  out = static_cast<Count>(value);
  return true;
}

bool parseSeconds(std::string_view text, double& out) {
  double value = 0;
  // from_chars also accepts "nan" and "inf", hence the finiteness test; "1e9" parses but exceeds
  // maxSeconds.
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
  // Built by appending: GCC 12 under the sanitizers misreads a chain of
  // string additions as an overlapping copy (-Wrestrict).
  std::string text =
      "usage: echo-load [options]\n"
      "Loads a TCP echo server and checks every byte that comes back.\n"
      "  --host NAME      server host (default localhost)\n"
      "  --port N         server port (default ";
  text += std::to_string(echotraffic::kEchoPort);
  text +=
      ")\n"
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
  return text;
}

ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // Values start above any character code, so a result cannot be confused with 'h', ':' or '?',
  // and optopt can tell a long option from a short one.
  enum : int { host = 256, port, conns, size, seconds, pipeline, threads, bulk, hold, json };
  static constexpr option table[] = {
      {"help", no_argument, nullptr, 'h'},
      {"host", required_argument, nullptr, host},
      {"port", required_argument, nullptr, port},
      {"conns", required_argument, nullptr, conns},
      {"size", required_argument, nullptr, size},
      {"seconds", required_argument, nullptr, seconds},
      {"pipeline", required_argument, nullptr, pipeline},
      {"threads", required_argument, nullptr, threads},
      {"bulk", no_argument, nullptr, bulk},
      {"hold", no_argument, nullptr, hold},
      {"json", no_argument, nullptr, json},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long wants a mutable argv of its own, with the program name first.
  std::vector<std::string> words{"echo-load"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // Pointers are taken only once `words` is complete, since growing the vector would move the
  // strings and leave them dangling.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  opterr = 0;  // the messages are ours
  // glibc treats 0 as a request to reset its scanner fully, including the position inside a group
  // of short options.
  optind = 0;  // from the start, whatever was parsed before
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the argument this call reads
    // The plus stops at the first word that is not an option, so "extra" is reported rather than
    // skipped over. The colon makes a missing value come back as ':' instead of '?'.
    const int got = getopt_long(argc, argv.data(), "+:h", table, nullptr);
    if (got == -1) break;
    const std::string_view arg =
        at < argc ? std::string_view(words[static_cast<std::size_t>(at)]) : "";
    const std::string name(arg.substr(0, arg.find('=')));
    const std::string_view value = optarg != nullptr ? optarg : "";
    auto bad = [&](const char* range) {
      return fail("invalid value \"" + std::string(value) + "\" for " + name + ": " + range);
    };
    switch (got) {
      case 'h':
        parsed.help = true;
        return parsed;
      case ':':
        return fail(name + " needs a value");
      case '?':
        // For a flag given a value, as in "--json=yes", optopt holds the flag's number, at least
        // 256. Unknown or ambiguous names do not set such a number.
        if (optopt >= host) return fail(name + " takes no value");
        return fail("unknown option " + name);
      case host:
        if (value.empty()) return bad("must not be empty");
        o.host = std::string(value);
        break;
      case port:
        if (!parseCount(value, 65535, o.port)) return bad("expected a port 1..65535");
        break;
      case conns:
        if (!parseCount(value, maxConns, o.conns)) return bad("expected 1..1000000");
        break;
      case size:
        if (!parseCount(value, maxSize, o.size)) return bad("expected 1..16777216 bytes");
        break;
      case seconds:
        if (!parseSeconds(value, o.seconds)) return bad("expected seconds > 0, at most 86400");
        break;
      case pipeline:
        if (!parseCount(value, maxPipeline, o.pipeline)) return bad("expected 1..4096");
        break;
      case threads:
        if (!parseCount(value, maxThreads, o.threads)) return bad("expected 1..1024");
        break;
      case bulk:
      case hold: {
        const Mode wanted = got == bulk ? Mode::bulk : Mode::hold;
        // Repeating the same mode is accepted; only a switch from one to the other is an error.
        if (o.mode != Mode::pingPong && o.mode != wanted)
          return fail("--bulk and --hold exclude each other");
        o.mode = wanted;
        break;
      }
      case json:
        o.json = true;
        break;
    }
  }
  if (optind < argc) return fail("unexpected argument " + words[static_cast<std::size_t>(optind)]);
  // Widened before multiplying: 16777216 * 4096 is 2 to the 36th and would wrap in 32 bits. Size
  // 16777216 with pipeline 8 gives 128 MiB and is refused, though each value is in range.
  if (std::uint64_t{o.size} * o.pipeline > maxWindow) {
    return fail("--size times --pipeline must stay within 64 MiB per connection");
  }
  return parsed;
}

}  // namespace echoload
