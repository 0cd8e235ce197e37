// Accounting of the server's output lines, fed by the readers of its pipes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"

namespace reliability {

struct LogCounts {
  std::size_t serving = 0;   // "Serving on port 2000"
  std::size_t accepted = 0;  // "Accepted client"
  std::size_t notices = 0;   // "Client sent:<peer>"
  // Notices by the peer's port (the number after the last ':'), so they can be
  // matched against the ports the driver connected from.
  std::map<std::uint16_t, std::size_t> noticePorts;
  std::size_t noticesWithoutPort = 0;
  std::vector<std::string> unexpected;  // any other standard-output line
  std::vector<std::string> errors;      // every standard-error line
};

// Thread-safe: the pipe readers add lines, the driver reads snapshots.
class ServerLog {
 public:
  // Counts one line of the server's standard output or error.
  void add(testsupport::Stream stream, std::string_view line);
  // What a ChildProcess in line mode feeds; the log must outlive the child.
  testsupport::LineSink sink() {
    return [this](testsupport::Stream stream, std::string_view line) { add(stream, line); };
  }

  LogCounts snapshot() const;

  // Waits until `done` holds for the counts; false when `timeout` passes first.
  bool waitUntil(const std::function<bool(const LogCounts&)>& done,
                 std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  LogCounts counts_;
};

// Waits up to a minute for the server's "Serving on port 2000" in `log`, fed
// by `server`. When the server ends first, says so at once: the driver's FAIL
// line with the server's exit status, then every line of its standard error;
// when the minute passes, the FAIL line alone. False in either case.
bool announcedServing(const ServerLog& log, testsupport::ChildProcess& server);

}  // namespace reliability
