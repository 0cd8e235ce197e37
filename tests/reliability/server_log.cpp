/*
 * Sorts the server's output lines into counts guarded by one mutex. Pipe readers bring lines in
 * through add, which wakes waiters; the driver blocks in waitUntil or copies the counts with
 * snapshot. announcedServing waits in that way for startup and prints the collected errors on
 * failure.
 */
#include "server_log.hpp"

#include <charconv>
#include <cstdio>
#include <optional>

#include "serving.hpp"

namespace reliability {
namespace {

constexpr std::string_view kNoticePrefix = "Client sent:";
// Caps the unexpected lines alone: later ones are dropped uncounted, while errors are all kept.
constexpr std::size_t kKeptLines = 20;

bool parsePort(std::string_view peer, std::uint16_t& port) {
  const std::size_t colon = peer.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view digits = peer.substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return ec == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
}

}  // namespace

void ServerLog::add(testsupport::Stream stream, std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    if (stream == testsupport::Stream::err) {
      counts_.errors.emplace_back(line);
    } else if (line == "Accepted client") {
      ++counts_.accepted;
    } else if (line.starts_with(kNoticePrefix)) {
      ++counts_.notices;
      std::uint16_t port = 0;
      if (parsePort(line.substr(kNoticePrefix.size()), port))
        ++counts_.noticePorts[port];
      else
        ++counts_.noticesWithoutPort;
    } else if (line == testsupport::kServingLine) {
      ++counts_.serving;
    } else if (counts_.unexpected.size() < kKeptLines) {
      counts_.unexpected.emplace_back(line);
    }
  }
  changed_.notify_all();
}

LogCounts ServerLog::snapshot() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

bool ServerLog::waitUntil(const std::function<bool(const LogCounts&)>& done,
                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // `done` runs with mutex_ held, so it must not call this log's methods: locking again would
  // deadlock.
  return changed_.wait_for(lock, timeout, [&] { return done(counts_); });
}

bool announcedServing(const ServerLog& log, testsupport::ChildProcess& server) {
  const auto serving = [](const LogCounts& c) { return c.serving == 1; };
  const std::optional<std::string> failure = testsupport::awaitServing(
      server, [&](std::chrono::milliseconds slice) { return log.waitUntil(serving, slice); },
      std::chrono::seconds(60));
  if (!failure) return true;
  std::printf("FAIL %s\n", failure->c_str());
  // Binding to a member of the temporary snapshot keeps the whole copy alive through the loop.
  for (const std::string& line : log.snapshot().errors) {
    std::printf("  server's standard error: %s\n", line.c_str());
  }
  return false;
}

}  // namespace reliability
