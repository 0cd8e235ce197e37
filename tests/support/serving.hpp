// The echo server started for a test or a driver: the line it announces
// itself with, and the wait for it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.hpp"
#include "echo_traffic/echo_port.hpp"

namespace testsupport {

// What the server writes on standard output once it listens.
using echotraffic::kServingLine;

// Waits until `announced(slice)`, which waits up to `slice` for the server's
// kServingLine in whatever way the caller reads its output, says it came;
// until `server` has ended; or until `timeout` has passed. Nothing when the
// server serves; otherwise why not, in one line: "the server ended before it
// announced "Serving on port 2000": exit status 1" (with its standard error
// read to the end, in line mode) or "the server did not announce "Serving on
// port 2000" within 60 s". Checks for the end at least every 100 ms.
std::optional<std::string> awaitServing(ChildProcess& server,
                                        const std::function<bool(milliseconds slice)>& announced,
                                        milliseconds timeout);

}  // namespace testsupport
