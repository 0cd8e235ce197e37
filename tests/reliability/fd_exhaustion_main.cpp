// reliability-fd-exhaustion: runs the server with few descriptors and far
// more clients than it can hold. While it is out of descriptors it must say
// so on standard error, go on echoing for the connections it holds, and leave
// the others queued; as held connections close, it must take and serve every
// queued one. Afterwards every connection is accounted for and the server's
// descriptors are back where they started.
//
//   reliability-fd-exhaustion [--limit L] [--over N] [--seconds S] -- SERVER_COMMAND...
//
// L is the server's open-files limit (default: the descriptors a server
// keeps of its own, counted on a first run, plus room for 76 connections),
// N the clients beyond what it can hold (default 300), S how long they stay
// over the limit (default $FAULT_SECONDS, else 3; CI's reliability job holds
// 10). Exit status 0 when every criterion holds, 1 when one fails, 2 on bad
// usage.
#include <signal.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_pattern.hpp"
#include "driver_options.hpp"
#include "echo_mix.hpp"
#include "echo_traffic/echo_port.hpp"
#include "process_stats.hpp"
#include "server_log.hpp"
#include "verdict.hpp"

namespace {

using namespace reliability;
using asio::ip::tcp;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessage = 64;
constexpr std::size_t kRoom = 76;  // connections the server can hold when the limit is measured

struct Options {
  std::size_t limit = 0;  // 0: measured
  std::size_t over = 300;
  std::size_t seconds = 3;
  std::vector<std::string> server;
};

constexpr reliability::DriverUsage kUsage{
    "reliability-fd-exhaustion", "[--limit L] [--over N] [--seconds S] -- SERVER_COMMAND..."};

std::size_t positive(std::string_view text, std::string_view what) {
  return reliability::positiveCountOption(kUsage, text, what);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  if (const char* env = std::getenv("FAULT_SECONDS")) o.seconds = positive(env, "FAULT_SECONDS");
  const DriverOption options[] = {
      {"limit", true, [&](std::string_view v) { o.limit = positive(v, "--limit"); }},
      {"over", true, [&](std::string_view v) { o.over = positive(v, "--over"); }},
      {"seconds", true, [&](std::string_view v) { o.seconds = positive(v, "--seconds"); }},
  };
  o.server = readDriverCommandLine(argc, argv, kUsage, options);
  return o;
}

// One client's life: connect, wait (queued, maybe) for its first echo, keep
// echoing while it is held, close when released.
struct Client {
  bool connected = false;
  bool served = false;  // its first echo came back
  bool released = false;
  bool done = false;
  Clock::time_point servedAt{};
  std::size_t rounds = 0;
  std::uint16_t localPort = 0;
};

struct Run {
  std::vector<Client> clients;
  Tally tally;
  bool releasing = false;  // the hold is over: served clients close as they are released
};

asio::awaitable<void> roundTrip(tcp::socket& socket, std::uint64_t stream, Tally& tally) {
  unsigned char sent[kMessage];
  unsigned char got[kMessage];
  echotraffic::fillPattern(stream, 0, sent);
  co_await asio::async_write(socket, asio::buffer(sent), asio::use_awaitable);
  co_await asio::async_read(socket, asio::buffer(got), asio::use_awaitable);
  if (std::memcmp(sent, got, kMessage) != 0) throw std::runtime_error("echo differs");
  tally.bytesVerified += kMessage;
}

asio::awaitable<void> runClient(tcp::endpoint server, std::size_t index, Run& run) {
  Client& me = run.clients[index];
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  try {
    co_await socket.async_connect(server, asio::use_awaitable);
    me.connected = true;
    me.localPort = socket.local_endpoint().port();
    ++run.tally.connected;
    ++run.tally.localPorts[me.localPort];

    co_await roundTrip(socket, echotraffic::patternSeed(index, 0), run.tally);
    me.served = true;
    me.servedAt = Clock::now();
    asio::steady_timer tick(executor);
    while (!me.released) {
      tick.expires_after(250ms);
      co_await tick.async_wait(asio::use_awaitable);
      co_await roundTrip(socket, echotraffic::patternSeed(index, ++me.rounds), run.tally);
    }
    socket.shutdown(tcp::socket::shutdown_send);
    std::uint8_t extra[16];
    std::error_code ec;
    const std::size_t n = co_await socket.async_read_some(
        asio::buffer(extra), asio::redirect_error(asio::use_awaitable, ec));
    if (ec != asio::error::eof)
      throw std::runtime_error(ec ? ec.message() : std::to_string(n) + " bytes beyond the echo");
  } catch (const std::exception& e) {
    run.tally.fail("client " + std::to_string(index) + ": " + e.what());
  }
  me.done = true;
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parseOptions(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);

  // The server keeps a few descriptors per worker, and the workers follow the
  // CPUs, so the limit that leaves room for a given number of connections is
  // found by a first run without one.
  std::size_t limit = o.limit;
  if (limit == 0) {
    ServerLog probeLog;
    ChildProcess probe(o.server, {}, probeLog.sink());
    if (!announcedServing(probeLog, probe)) return 1;
    limit = openDescriptors(probe.pid()).size() + kRoom;
    probe.kill(SIGTERM);
    probe.wait(30s);
  }

  ServerLog log;
  ChildProcess server(o.server, {.openFiles = limit, .openFilesSoft = {}, .cpus = {}}, log.sink());
  Verdict verdict;
  if (!announcedServing(log, server)) return 1;
  const std::size_t fdsBefore = openDescriptors(server.pid()).size();
  if (fdsBefore + 8 > limit) {
    std::printf("FAIL the server keeps %zu descriptors of its own; --limit %zu leaves no room\n",
                fdsBefore, limit);
    return 1;
  }
  const std::size_t capacity = limit - fdsBefore;
  const std::size_t total = capacity + o.over;
  std::printf(
      "server open-files limit %zu, %zu descriptors of its own: room for %zu connections; "
      "%zu clients\n",
      limit, fdsBefore, capacity, total);

  Run run;
  run.clients.resize(total);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), echotraffic::kEchoPort);
  asio::io_context io;
  for (std::size_t k = 0; k < total; ++k)
    asio::co_spawn(io, runClient(endpoint, k, run), asio::detached);

  std::size_t servedDuringHold = 0;
  std::size_t heldWithoutEcho = 0;
  std::size_t errorLinesDuringHold = 0;
  bool aliveDuringHold = false;
  double releaseSeconds = 0;
  bool allServed = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        const auto count = [&](auto pred) {
          return static_cast<std::size_t>(
              std::count_if(run.clients.begin(), run.clients.end(), pred));
        };
        // Connecting: every client gets through the handshake, served or queued.
        const auto connectBy = Clock::now() + 20s;
        while (count([](const Client& c) { return c.connected || c.done; }) < total &&
               Clock::now() < connectBy) {
          timer.expires_after(50ms);
          co_await timer.async_wait(asio::use_awaitable);
        }
        // Holding: the server is out of descriptors for the whole while.
        const auto holdStart = Clock::now();
        timer.expires_after(std::chrono::seconds(o.seconds));
        co_await timer.async_wait(asio::use_awaitable);
        servedDuringHold = count([](const Client& c) { return c.served; });
        // Every held connection kept echoing through the hold, not just at its start.
        heldWithoutEcho = count([&](const Client& c) {
          return c.served && c.servedAt < holdStart && c.rounds * 250 < (o.seconds * 1000) / 2;
        });
        errorLinesDuringHold = log.snapshot().errors.size();
        aliveDuringHold = server.running();

        // Releasing: held connections close a few at a time; each queued one
        // must then be taken and served, and closes once it has been.
        const auto releaseStart = Clock::now();
        const auto releaseBy = releaseStart + 30s;
        while (count([](const Client& c) { return c.done; }) < total && Clock::now() < releaseBy) {
          std::size_t released = 0;
          for (Client& c : run.clients)
            if (c.served && !c.released && released < 20) {
              c.released = true;
              ++released;
            }
          timer.expires_after(100ms);
          co_await timer.async_wait(asio::use_awaitable);
        }
        releaseSeconds = std::chrono::duration<double>(Clock::now() - releaseStart).count();
        allServed = count([](const Client& c) { return c.served && c.done; }) == total;
        if (!allServed) io.stop();  // what is left hangs on the server; its end shows below
      },
      asio::detached);
  io.run();

  std::printf("hold: %zu s with %zu clients over the limit; %zu served meanwhile\n", o.seconds,
              total - servedDuringHold, servedDuringHold);
  for (const auto& note : run.tally.failureNotes) std::printf("  failure: %s\n", note.c_str());
  verdict.check(aliveDuringHold, "the server kept running while out of descriptors");
  verdict.check(servedDuringHold < total && servedDuringHold + 4 >= capacity,
                "it served " + std::to_string(servedDuringHold) + " connections (room for " +
                    std::to_string(capacity) + ") and left the rest queued");
  verdict.check(heldWithoutEcho == 0, "every held connection kept echoing during the hold (" +
                                          std::to_string(heldWithoutEcho) + " stalled)");
  verdict.check(errorLinesDuringHold > 0,
                "it logged the exhaustion (" + std::to_string(errorLinesDuringHold) + " lines)");
  verdict.check(allServed && run.tally.failures == 0,
                "every queued client was served once descriptors freed up (" +
                    std::to_string(releaseSeconds).substr(0, 4) + " s)");

  Tally after;
  {
    asio::io_context fresh;
    asio::co_spawn(fresh, runScenario(Scenario::pingPong, endpoint, 7, 10s, after), asio::detached);
    fresh.run();
  }
  verdict.check(after.failures == 0 && after.connected == 1, "a new client is served afterwards");

  const std::size_t expected = run.tally.connected + after.connected;
  const bool settled = log.waitUntil(
      [&](const LogCounts& c) { return c.accepted >= expected && c.notices >= expected; }, 20s);
  const LogCounts lines = log.snapshot();
  std::map<std::uint16_t, std::size_t> ports = run.tally.localPorts;
  for (const auto& [port, n] : after.localPorts) ports[port] += n;
  verdict.check(settled && lines.accepted == expected && lines.notices == expected &&
                    lines.noticePorts == ports,
                "\"Accepted client\" and notice lines: " + std::to_string(lines.accepted) +
                    " and " + std::to_string(lines.notices) + " for " + std::to_string(expected) +
                    " connections, one notice per connection's port");
  std::size_t otherErrors = 0;
  for (const auto& line : lines.errors)
    if (!line.ends_with(": accept4: too many open files")) {
      ++otherErrors;
      std::printf("  stderr: %s\n", line.c_str());
    }
  if (!lines.errors.empty()) std::printf("  first stderr line: %s\n", lines.errors.front().c_str());
  for (const auto& line : lines.unexpected) std::printf("  unexpected: %s\n", line.c_str());
  verdict.check(otherErrors == 0 && lines.unexpected.empty(),
                "standard error holds only the exhaustion lines");

  std::size_t fdsAfter = 0;
  const auto settleBy = Clock::now() + 10s;
  do {
    std::this_thread::sleep_for(100ms);
    fdsAfter = openDescriptors(server.pid()).size();
  } while (fdsAfter != fdsBefore && Clock::now() < settleBy);
  verdict.check(fdsAfter == fdsBefore, "descriptors back to " + std::to_string(fdsBefore) +
                                           " (now " + std::to_string(fdsAfter) + ")");
  verdict.check(server.running(), "the server is still running");
  server.kill(SIGTERM);
  server.wait(30s);
  std::printf("%s\n",
              verdict.ok() ? "descriptor exhaustion passed" : "descriptor exhaustion FAILED");
  return verdict.ok() ? 0 : 1;
} catch (const std::exception& failure) {
  // The server could not be started, or the driver ran out of threads or memory.
  std::fprintf(stderr, "reliability-fd-exhaustion: %s\n", failure.what());
  return 2;
}
