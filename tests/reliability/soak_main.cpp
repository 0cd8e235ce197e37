// reliability-soak: holds many connections to the echo server at once for a
// while, each running a random mix of connection kinds with every echoed byte
// verified, then checks that the server accounted for every connection, still
// accepts, and gave back its memory and descriptors.
//
//   reliability-soak [--connections N] [--seconds S] [--memory-slack F]
//                    [--no-memory-check] [--min-open F] [--only KIND] -- SERVER_COMMAND...
//
// N and S default to $SOAK_CONNECTIONS and $SOAK_SECONDS, else 500 and 5 (a
// short run for every test pass; CI's reliability job runs 5000 for 60 s).
// --min-open is the share of N that must be open on average (default 0.75);
// 0 for a server slowed down by a checking tool. --only KIND runs one kind of
// connection instead of the mix (ping-pong, bulk, half-close, slow-reader,
// reset, connect-and-close), to tell which kind a failure comes from.
// Exit status 0 when every criterion holds, 1 when one fails, 2 on bad usage.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver_options.hpp"
#include "echo_mix.hpp"
#include "echo_traffic/echo_port.hpp"
#include "process_stats.hpp"
#include "server_log.hpp"
#include "verdict.hpp"

namespace {

using namespace reliability;
using asio::ip::tcp;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testsupport::ChildProcess;
using Clock = std::chrono::steady_clock;

struct Options {
  std::size_t connections = 500;
  std::size_t seconds = 5;
  double memorySlack = 0.10;
  bool memoryCheck = true;
  double minOpen = 0.75;
  std::optional<Scenario> only;
  std::vector<std::string> server;
};

constexpr reliability::DriverUsage kUsage{
    "reliability-soak",
    "[--connections N] [--seconds S] [--memory-slack F] [--no-memory-check] [--min-open F] "
    "[--only KIND] -- SERVER_COMMAND..."};

[[noreturn]] void usage(const std::string& why) {
  reliability::exitWithUsage(kUsage, why);
}

std::size_t count(std::string_view text, std::string_view what) {
  return reliability::positiveCountOption(kUsage, text, what);
}

double fraction(std::string_view text, std::string_view what) {
  const std::string v(text);
  char* end = nullptr;
  const double f = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || *end != '\0' || !(f >= 0))
    usage(std::string(what) + " must be a non-negative fraction, not \"" + v + "\"");
  return f;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  if (const char* env = std::getenv("SOAK_CONNECTIONS"))
    o.connections = count(env, "SOAK_CONNECTIONS");
  if (const char* env = std::getenv("SOAK_SECONDS")) o.seconds = count(env, "SOAK_SECONDS");
  const auto kind = [&](std::string_view name) {
    static constexpr std::string_view names[kScenarioCount] = {
        "ping-pong", "bulk", "half-close", "slow-reader", "reset", "connect-and-close"};
    const auto* found = std::find(std::begin(names), std::end(names), name);
    if (found == std::end(names)) usage("unknown kind \"" + std::string(name) + "\"");
    o.only = static_cast<Scenario>(found - std::begin(names));
  };
  const DriverOption options[] = {
      {"connections", true, [&](std::string_view v) { o.connections = count(v, "--connections"); }},
      {"seconds", true, [&](std::string_view v) { o.seconds = count(v, "--seconds"); }},
      {"memory-slack", true,
       [&](std::string_view v) { o.memorySlack = fraction(v, "--memory-slack"); }},
      {"min-open", true, [&](std::string_view v) { o.minOpen = fraction(v, "--min-open"); }},
      {"no-memory-check", false, [&](std::string_view) { o.memoryCheck = false; }},
      {"only", true, kind},
  };
  o.server = readDriverCommandLine(argc, argv, kUsage, options);
  return o;
}

// Room for every connection plus the driver's own descriptors.
void raiseOpenFileLimit(std::size_t connections) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t want = connections + 256;
  if (limit.rlim_cur >= want) return;
  if (limit.rlim_max < want) {
    std::fprintf(
        stderr, "reliability-soak: %zu connections need %llu descriptors; the hard limit is %llu\n",
        connections, static_cast<unsigned long long>(want),
        static_cast<unsigned long long>(limit.rlim_max));
    std::exit(2);
  }
  limit.rlim_cur = want;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

Scenario pickScenario(std::mt19937_64& rng) {
  // Weights: mostly ping-pong, every other kind often enough to matter.
  static constexpr std::size_t weights[kScenarioCount] = {35, 15, 15, 5, 15, 15};
  std::size_t roll = rng() % 100;
  for (std::size_t k = 0; k < kScenarioCount; ++k) {
    if (roll < weights[k]) return static_cast<Scenario>(k);
    roll -= weights[k];
  }
  return Scenario::pingPong;
}

asio::awaitable<void> slot(tcp::endpoint server, std::uint64_t seed, Clock::time_point end,
                           std::optional<Scenario> only, Tally& tally) {
  std::mt19937_64 rng(seed);
  // Spread the first connects over two seconds rather than one burst.
  asio::steady_timer ramp(co_await asio::this_coro::executor, milliseconds(rng() % 2000));
  co_await ramp.async_wait(asio::use_awaitable);
  while (Clock::now() < end)
    co_await runScenario(only ? *only : pickScenario(rng), server, rng(), seconds(60), tally);
}

// Opens `n` ping-pong connections at once and waits for them all.
void runFew(std::size_t n, tcp::endpoint server, std::uint64_t seed, Tally& tally) {
  asio::io_context io;
  for (std::size_t k = 0; k < n; ++k)
    asio::co_spawn(io, runScenario(Scenario::pingPong, server, seed + k, seconds(10), tally),
                   asio::detached);
  io.run();
}

struct Sampled {
  double meanOpen = 0;  // over the steady state, past the ramp
  std::size_t peakOpen = 0;
  std::size_t peakRssKiB = 0;
};

// The slots are spread over a few threads, each with its own io_context and
// tally, so that making and checking the traffic never holds the echoes up.
Sampled runSoak(const Options& o, tcp::endpoint server, pid_t serverPid, Tally& total) {
  const std::size_t shards = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  std::vector<Tally> tallies(shards);
  const auto start = Clock::now();
  const auto end = start + seconds(o.seconds);
  std::random_device entropy;
  const std::uint64_t base = (std::uint64_t{entropy()} << 32) | entropy();
  std::printf("soak seed %llu, %zu driver threads\n", static_cast<unsigned long long>(base),
              shards);

  std::atomic<std::size_t> running = shards;
  std::vector<std::thread> threads;
  for (std::size_t s = 0; s < shards; ++s) {
    threads.emplace_back([&, s] {
      asio::io_context io;
      for (std::size_t k = s; k < o.connections; k += shards)
        asio::co_spawn(io, slot(server, base + k * 0x9e3779b97f4a7c15u, end, o.only, tallies[s]),
                       asio::detached);
      io.run();
      --running;
    });
  }

  Sampled sampled;
  std::size_t samples = 0;
  double openSum = 0;
  const auto steadyFrom = start + seconds(3);
  while (running > 0) {
    std::this_thread::sleep_for(milliseconds(250));
    std::size_t open = 0;
    for (const Tally& t : tallies) open += t.open.load(std::memory_order_relaxed);
    sampled.peakOpen = std::max(sampled.peakOpen, open);
    const auto now = Clock::now();
    if (now >= steadyFrom && now < end) {
      openSum += static_cast<double>(open);
      ++samples;
    }
    if (const auto rss = residentKiB(serverPid))
      sampled.peakRssKiB = std::max(sampled.peakRssKiB, *rss);
  }
  for (auto& thread : threads) thread.join();
  for (const Tally& t : tallies) total.add(t);
  sampled.meanOpen = samples ? openSum / static_cast<double>(samples) : 0;
  return sampled;
}

std::map<std::uint16_t, std::size_t> merged(std::map<std::uint16_t, std::size_t> a,
                                            const std::map<std::uint16_t, std::size_t>& b) {
  for (const auto& [port, n] : b) a[port] += n;
  return a;
}

void printDescriptors(const char* when, const std::vector<std::string>& fds) {
  std::printf("server descriptors %s (%zu):", when, fds.size());
  for (const auto& fd : fds) std::printf(" [%s]", fd.c_str());
  std::printf("\n");
}

// Where the memory sits, so that a failed memory criterion points somewhere.
void printResidentMemory(const char* when, pid_t pid) {
  std::printf("server resident memory %s by mapping:", when);
  for (const auto& [kind, kib] : residentByMapping(pid))
    std::printf(" %s %zu KiB;", kind.c_str(), kib);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parseOptions(argc, argv);
  raiseOpenFileLimit(o.connections);
  ::signal(SIGPIPE, SIG_IGN);

  ServerLog log;
  ChildProcess server(o.server, {}, log.sink());
  Verdict verdict;
  if (!announcedServing(log, server)) return 1;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), echotraffic::kEchoPort);

  // Warm up first, so the baseline includes what the first connections of each
  // worker set up once (their queues, the allocator's arenas).
  Tally warm;
  runFew(64, endpoint, 1, warm);
  verdict.check(warm.failures == 0 && warm.connected == 64, "warm-up: 64 connections echoed");
  log.waitUntil([&](const LogCounts& c) { return c.notices == warm.connected; }, seconds(10));
  std::this_thread::sleep_for(seconds(2));
  const std::vector<std::string> fdsBefore = openDescriptors(server.pid());
  const std::size_t rssBefore = residentKiB(server.pid()).value_or(0);
  printDescriptors("before the soak", fdsBefore);
  printResidentMemory("before the soak", server.pid());

  Tally tally;
  const auto soakStart = Clock::now();
  const Sampled sampled = runSoak(o, endpoint, server.pid(), tally);
  const double soakSeconds = std::chrono::duration<double>(Clock::now() - soakStart).count();

  std::printf(
      "soak: %zu slots for %zu s (ran %.1f s): %zu connections, %.0f open on average, %zu at "
      "peak\n",
      o.connections, o.seconds, soakSeconds, tally.connected, sampled.meanOpen, sampled.peakOpen);
  for (std::size_t k = 0; k < kScenarioCount; ++k)
    std::printf("  %-18s %zu completed\n",
                std::string(scenarioName(static_cast<Scenario>(k))).c_str(), tally.completed[k]);
  std::printf("  bytes echoed and verified: %llu; resets injected: %zu\n",
              static_cast<unsigned long long>(tally.bytesVerified), tally.resetsInjected);
  std::printf("  connect: %.1f ms on average, %.0f ms at most, %zu took a second or more\n",
              tally.connected ? static_cast<double>(tally.connectTime.count()) / 1000.0 /
                                    static_cast<double>(tally.connected)
                              : 0.0,
              static_cast<double>(tally.slowestConnect.count()) / 1000.0,
              tally.connectsOverOneSecond);
  for (const auto& note : tally.failureNotes) std::printf("  failure: %s\n", note.c_str());

  verdict.check(tally.failures == 0, "every connection's echo verified (" +
                                         std::to_string(tally.failures) + " failures)");
  // Each slot reconnects at once, but a connect-and-close is over in a moment
  // and a loaded machine slows connects down: most, not all, are open at once.
  verdict.check(sampled.meanOpen >= o.minOpen * static_cast<double>(o.connections),
                "connections held concurrently: " +
                    std::to_string(static_cast<std::size_t>(sampled.meanOpen)) + " on average of " +
                    std::to_string(o.connections));

  // The server still accepts, and its connections stay accounted for.
  Tally after;
  runFew(1, endpoint, 2, after);
  verdict.check(after.failures == 0 && after.connected == 1, "the server still accepts and echoes");

  const std::size_t expected = warm.connected + tally.connected + after.connected;
  const bool settled = log.waitUntil(
      [&](const LogCounts& c) { return c.accepted >= expected && c.notices >= expected; },
      seconds(30));
  const LogCounts lines = log.snapshot();
  verdict.check(settled && lines.accepted == expected,
                "\"Accepted client\" lines: " + std::to_string(lines.accepted) + " for " +
                    std::to_string(expected) + " connections");
  verdict.check(settled && lines.notices == expected,
                "notice lines: " + std::to_string(lines.notices) + " for " +
                    std::to_string(expected) + " connections");
  verdict.check(
      lines.noticesWithoutPort == 0 &&
          lines.noticePorts == merged(merged(warm.localPorts, tally.localPorts), after.localPorts),
      "every notice names the port of a connection the driver made, once per connection");
  verdict.check(lines.unexpected.empty() && lines.errors.empty() && lines.serving == 1,
                "no other line on standard output or standard error");
  for (const auto& line : lines.unexpected) std::printf("  unexpected: %s\n", line.c_str());
  for (const auto& line : lines.errors) std::printf("  stderr: %s\n", line.c_str());

  // Closing follows the notice, and a trim follows the last close by up to a second.
  std::vector<std::string> fdsAfter;
  std::size_t rssAfter = 0;
  const auto settleBy = Clock::now() + seconds(15);
  do {
    std::this_thread::sleep_for(milliseconds(250));
    fdsAfter = openDescriptors(server.pid());
    rssAfter = residentKiB(server.pid()).value_or(0);
  } while (Clock::now() < settleBy &&
           (fdsAfter.size() != fdsBefore.size() ||
            static_cast<double>(rssAfter) > (1 + o.memorySlack) * static_cast<double>(rssBefore)));
  printDescriptors("after the soak", fdsAfter);
  verdict.check(fdsAfter.size() == fdsBefore.size(),
                "descriptors back to " + std::to_string(fdsBefore.size()) + " (now " +
                    std::to_string(fdsAfter.size()) + ")");
  const std::string memory = "resident memory " + std::to_string(rssBefore) + " KiB before, " +
                             std::to_string(sampled.peakRssKiB) + " KiB at peak, " +
                             std::to_string(rssAfter) + " KiB after";
  if (o.memoryCheck)
    verdict.check(
        static_cast<double>(rssAfter) <= (1 + o.memorySlack) * static_cast<double>(rssBefore),
        memory + " (limit +" + std::to_string(static_cast<int>(o.memorySlack * 100)) + "%)");
  else
    std::printf("info %s (not checked)\n", memory.c_str());
  printResidentMemory("after the soak", server.pid());

  verdict.check(server.running(), "the server is still running");
  server.kill(SIGTERM);
  const auto status = server.wait(seconds(60));
  std::printf("server stopped by SIGTERM%s\n", status ? "" : " (did not end within 60 s)");
  std::printf("%s\n", verdict.ok() ? "soak passed" : "soak FAILED");
  return verdict.ok() ? 0 : 1;
} catch (const std::exception& failure) {
  // The server could not be started, or the driver ran out of threads or memory.
  std::fprintf(stderr, "reliability-soak: %s\n", failure.what());
  return 2;
}
