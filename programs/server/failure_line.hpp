// The server's failure lines, formatted in one place.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "fixed_text.hpp"
#include "line_queue.hpp"

namespace tessaril::server {

// "listen tcp :2000: bind": the operation, the network, the local address and
// the system call that failed, the part of a failure's text before the error.
std::string failureCall(std::string_view operation, std::string_view localAddress,
                        std::string_view call);

// "listen tcp :2000: bind: address already in use": failureCall and the
// lower-case system description of `error`.
std::string failureText(std::string_view operation, std::string_view localAddress,
                        std::string_view call, int error);

// `text` behind the local time of `when` as "YYYY/MM/DD HH:MM:SS ", with a
// line feed.
std::string failureLine(std::time_t when, std::string_view text);

// How long a failure line of the start may wait for standard error.
inline constexpr std::chrono::milliseconds kReportLimit{300};

// Writes `line` to `fd`, waiting at most `limit` for room; true when all of
// it got out. Never raises SIGPIPE (a pipe without reader is a failed
// write) and never leaves `fd`'s own mode changed. Before the server's
// threads start, or on a thread that keeps SIGPIPE blocked.
bool writeBounded(int fd, std::string_view line, std::chrono::milliseconds limit) noexcept;

// Writes failureLine(now, text) to standard error with writeBounded, at most
// kReportLimit. For the start, before the queue of standard error exists:
// the process ends right after, whether or not the line got out.
void reportFailure(std::string_view text);

// Queues failureLine(now, call + ": " + errorDescription(error)) on `errors`,
// the running server's standard error. Never allocates and never waits.
void queueFailure(LineQueue& errors, std::string_view call, int error) noexcept;

// The system's description of `error` in lower case ("too many open files"),
// never localised; "error N" for a number the system does not know.
std::string errorDescription(int error);

}  // namespace tessaril::server
