// echo-load: loads a TCP echo server over many connections and checks that
// every byte comes back unaltered and in order. See `echo-load --help`.
#include <sys/resource.h>
#include <unistd.h>

#include <asio.hpp>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "options.hpp"
#include "report.hpp"
#include "usable_cpus.h"
#include "worker.hpp"

namespace {

using echoload::Clock;
using echoload::Options;

constexpr auto connectLimit = std::chrono::seconds(60);
constexpr auto drainLimit = std::chrono::seconds(5);
constexpr auto holdEchoLimit = std::chrono::seconds(60);

// Each connection is a descriptor; a few more serve the loops themselves.
bool reserveDescriptors(std::uint32_t conns) {
  const rlim_t needed = rlim_t{conns} + 64;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // A soft limit that is already high enough is left alone; otherwise only the soft limit is
  // raised, which an unprivileged process may do up to the hard limit.
  if (limit.rlim_cur >= needed) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
    std::fprintf(stderr,
                 "echo-load: --conns %u needs %llu file descriptors, but the hard limit is %llu "
                 "(raise it with ulimit -Hn)\n",
                 conns, static_cast<unsigned long long>(needed),
                 static_cast<unsigned long long>(limit.rlim_max));
    return false;
  }
  limit.rlim_cur = needed;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("echo-load: setrlimit");
    return false;
  }
  return true;
}

// Appends the addresses in the order the resolver gave them; `out` is untouched on failure.
bool resolve(const Options& o, std::vector<asio::ip::tcp::endpoint>& out) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code error;
  auto results = resolver.resolve(o.host, std::to_string(o.port), error);
  if (error || results.empty()) {
    std::fprintf(stderr, "echo-load: cannot resolve --host \"%s\": %s\n", o.host.c_str(),
                 error ? error.message().c_str() : "no addresses");
    return false;
  }
  for (const auto& entry : results) out.push_back(entry.endpoint());
  return true;
}

// A status line, rewritten in place once a second, only for a person watching.
class Progress {
 public:
  explicit Progress(std::vector<std::unique_ptr<echoload::Worker>>& workers)
      : workers_(workers), enabled_(isatty(STDERR_FILENO) == 1) {}

  void show(Clock::time_point start, double seconds) {
    if (!enabled_) return;
    std::uint64_t total = 0;
    // Relaxed loads are enough: each counter is read by itself for display and no other data
    // depends on it.
    for (auto& w : workers_) total += w->state().progress.load(std::memory_order_relaxed);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "\r  %.1f/%g s  %llu round trips  %.0f/s   ", elapsed, seconds,
                 static_cast<unsigned long long>(total),
                 elapsed > 0 ? static_cast<double>(total) / elapsed : 0.0);
    shown_ = true;
  }

  // Overwrites the line with sixty blanks and returns to the left edge for the summary; prints
  // nothing if no status was ever shown.
  void clear() {
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }

 private:
  std::vector<std::unique_ptr<echoload::Worker>>& workers_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  echoload::ParsedOptions parsed = echoload::parseOptions(args);
  if (parsed.help) {
    std::fputs(echoload::usage().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "echo-load: %s\n%s", parsed.error.c_str(), echoload::usage().c_str());
    return 2;
  }
  const Options& o = parsed.options;
  if (!reserveDescriptors(o.conns)) return 1;
  std::vector<asio::ip::tcp::endpoint> endpoints;
  if (!resolve(o, endpoints)) return 1;

  // More loops than connections would leave some with nothing to do: 8 threads for 3 connections
  // become 3. The parsed options hold at least one connection.
  const std::uint32_t threads = std::min(o.threads != 0 ? o.threads : usableCpuCount(), o.conns);
  std::vector<std::unique_ptr<echoload::Worker>> workers;
  // The window opens for every loop at once, after the last connection is up.
  std::atomic<Clock::rep> startTicks{0};
  Clock::time_point start;
  // The completion step runs once, after the last thread arrives and before any is released, so
  // the loops may read the plain `start`. The main thread is not part of the barrier and therefore
  // reads the atomic copy.
  std::barrier connected(threads, [&]() noexcept {
    start = Clock::now();
    startTicks.store(start.time_since_epoch().count(), std::memory_order_release);
  });
  std::atomic<std::uint32_t> finished{0};
  const auto drain = o.mode == echoload::Mode::hold ? holdEchoLimit : drainLimit;
  std::vector<std::thread> loops;
  try {
    for (std::uint32_t t = 0; t < threads; ++t) {
      std::vector<std::uint64_t> ids;
      // Deals connection numbers out in turn: with 10 connections and 3 threads, the first gets 0,
      // 3, 6, 9, the second 1, 4, 7 and the third 2, 5, 8. Every number is used exactly once.
      for (std::uint64_t id = t; id < o.conns; id += threads) ids.push_back(id);
      workers.push_back(std::make_unique<echoload::Worker>(o, endpoints, std::move(ids)));
    }
    // Threads start only after every worker exists, so a constructor that throws leaves no thread
    // waiting, and `workers` no longer grows while the loops run.
    for (auto& worker : workers) {
      loops.emplace_back([&, w = worker.get()] {
        w->connectAll(Clock::now() + connectLimit);
        connected.arrive_and_wait();
        w->run(start, drain);
        finished.fetch_add(1, std::memory_order_release);
      });
    }
  } catch (const std::system_error& error) {
    // Out of descriptors for the event queues, or of threads. Loops already
    // started wait at the barrier for ever, so the process ends here.
    std::fprintf(stderr, "echo-load: cannot start %u event loops: %s\n", threads, error.what());
    std::fflush(stderr);
    // Leaves without running destructors: destroying a thread that is still joinable would call
    // std::terminate.
    std::_Exit(1);
  }

  Progress progress(workers);
  auto lastShown = Clock::now();
  while (finished.load(std::memory_order_acquire) < threads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Zero means that the window has not opened, so nothing is shown while connections are still
    // being made.
    const Clock::rep ticks = startTicks.load(std::memory_order_acquire);
    if (ticks != 0 && o.mode != echoload::Mode::hold &&
        Clock::now() - lastShown >= std::chrono::seconds(1)) {
      progress.show(Clock::time_point(Clock::duration(ticks)), o.seconds);
      lastShown = Clock::now();
    }
  }
  for (auto& loop : loops) loop.join();
  progress.clear();

  echoload::Tally total;
  // The tallies are not atomic; they can be read here without a race only because the loops have
  // been joined.
  for (auto& w : workers) total.merge(w->state().tally);
  if (o.mode == echoload::Mode::hold) {
    std::printf("holding %llu connections\n", static_cast<unsigned long long>(total.connected));
    // Standard output may be a pipe, which is buffered, so the line has to be pushed out for a
    // waiting program to see it while the connections are open.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  }
  workers.clear();  // closes every connection

  const echoload::Summary summary{o, threads, total};
  std::printf("%s\n", echoload::humanLine(summary).c_str());
  if (o.json) std::printf("%s\n", echoload::jsonLine(summary).c_str());
  return total.intact() ? 0 : 1;
}
