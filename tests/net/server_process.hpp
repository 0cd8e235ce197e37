// Starting the built server and client for a test.
#pragma once

#include <memory>

#include "child_process.hpp"

namespace nettest {

using testsupport::ChildLimits;
using testsupport::ChildProcess;
using testsupport::countOf;
using testsupport::milliseconds;

// The server, started and listening ("Serving on port 2000" seen), or null
// when it did not get there in 5 s or ended first (the reason and its
// standard error are written to the test's standard error).
std::unique_ptr<ChildProcess> startServer(const ChildLimits& limits = {});

std::unique_ptr<ChildProcess> startClient();

}  // namespace nettest
