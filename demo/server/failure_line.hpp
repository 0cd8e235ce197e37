// The failure line of the listener and the accept loop, formatted in one place.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace server {

// "listen tcp :2000: bind: address already in use": the operation, the network,
// the local address, the system call that failed and the lower-case system
// description of `error`.
std::string failureText(std::string_view operation, std::string_view localAddress,
                        std::string_view call, int error);

// `text` behind the local time of `when` as "YYYY/MM/DD HH:MM:SS ", with a
// line feed.
std::string failureLine(std::time_t when, std::string_view text);

// Writes failureLine(now, text) to standard error in one write. Called from the
// main thread only, which is the only writer of standard error.
void reportFailure(std::string_view text);

// The system's description of `error` in lower case ("too many open files"),
// never localised; "error N" for a number the system does not know.
std::string errorDescription(int error);

}  // namespace server
