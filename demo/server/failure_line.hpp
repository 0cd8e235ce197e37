// The server's failure lines, formatted in one place.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "fixed_text.hpp"
#include "line_queue.hpp"

namespace server {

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

// Writes failureLine(now, text) to standard error in one write, waiting as
// long as the write does. For the start, before the queue of standard error
// exists.
void reportFailure(std::string_view text);

// Queues failureLine(now, call + ": " + errorDescription(error)) on `errors`,
// the running server's standard error. Never allocates and never waits.
void queueFailure(LineQueue& errors, std::string_view call, int error) noexcept;

// The system's description of `error` in lower case ("too many open files"),
// never localised; "error N" for a number the system does not know.
std::string errorDescription(int error);

}  // namespace server
